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
