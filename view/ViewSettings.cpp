// The host view's settings database and settings store: forwarders to the SettingsStore.
#include "storage/SettingsStore.h"
#include "view/View.h"

namespace VelmoraBundle {

SettingsDatabase* View::databaseComponent() {
    SettingsDatabase* database = settingsStore->Database(mProject.BundleID, dataPath);
    if (!database) {
        // No per-user application-data folder. Often on the loader thread: it stops, and the
        // platform's quit ends the event loop, after which the application object shuts the
        // host down (App::Run).
        loaderCancelled = true;
        platform.App().Quit(0);
    }
    return database;
}

bool View::dataFolderClaim() {
    try {
        if (!settingsStore->DataFolder(mProject.BundleID, dataPath)) {
            return true;
        }
    } catch (const std::exception&) {
        // A folder that cannot be formed or made is the loader's to report, as it always was.
        return true;
    }
    dataFolderLock = platform.Locks().TryLock(*dataPath / DataFolderLockName);
    return dataFolderLock != nullptr;
}

void View::databaseConnect() {
    if (SettingsDatabase* database = databaseComponent()) {
        database->Connect();
    }
}

SettingValue View::SettingRead(const std::string& name, const SettingValue& defaultValue) {
    SettingsDatabase* database = databaseComponent();
    return database ? database->Read(name, defaultValue) : defaultValue;
}

void View::SettingWrite(const std::string& name, const SettingValue& value) {
    if (SettingsDatabase* database = databaseComponent()) {
        database->Write(name, value);
    }
}

} // namespace VelmoraBundle
