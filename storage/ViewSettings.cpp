// The host view's settings database and settings store, delegating to SettingsDatabase.
#include <system_error>

#include "platform/Errors.h"
#include "storage/SettingsDatabase.h"
#include "view/View.h"

namespace VelmoraBundle {

namespace {

constexpr std::int64_t databaseSchemaVersion = 1;
constexpr const char* databaseSchemaUpdates = "[]";

// The identifier becomes one folder name: anything that would climb out of the per-user folder or
// reach below it is refused rather than followed.
bool namesOneFolder(const std::string& identifier) {
    return !identifier.empty() && identifier != "." && identifier != ".." &&
           identifier.find('/') == std::string::npos && identifier.find('\0') == std::string::npos;
}

} // namespace

SettingsDatabase* View::databaseComponent() {
    std::lock_guard lock(databaseMutex);
    if (!dataPath) {
        const std::string& identifier = mProject.BundleID;
        if (!namesOneFolder(identifier)) {
            raiseException("The bundle identifier \"" + identifier.substr(0, identifier.find('\0')) +
                           "\" cannot name a data folder.");
        }
        platform.Log().Identify(identifier);
        std::filesystem::path userData = platform.Folders().UserData();
        if (userData.empty()) {
            // Often on the loader thread: it stops, and the platform's quit ends the event loop,
            // after which the application object shuts the host down (App::Run).
            loaderCancelled = true;
            platform.App().Quit(0);
            return nullptr;
        }
        std::filesystem::path folder = userData / identifier;
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) {
            throw IOError(error.value(),
                          "Cannot create the data folder \"" + folder.string() + "\": " + error.message());
        }
        dataPath = folder;
    }
    if (!dbSettings) {
        dbSettings = std::make_unique<SettingsDatabase>(*dataPath, platform.Log(), databaseSchemaVersion,
                                                        databaseSchemaUpdates);
    }
    return dbSettings.get();
}

void View::databaseConnect() {
    if (SettingsDatabase* database = databaseComponent()) {
        database->Connect();
    }
}

void View::databaseSchemaUpdate() {
    SettingsDatabase* database = nullptr;
    {
        std::lock_guard lock(databaseMutex);
        database = dbSettings.get();
    }
    if (database) {
        database->SchemaUpdate();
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
