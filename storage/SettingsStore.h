#pragma once
// The settings store: the data folder named by the project's bundle identifier, and the settings
// database in it. Knows nothing of the host view; the loader thread and the user-interface thread
// share one store (one lock forms the folder and the database once, the database serialises
// its own use).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/SpecialFolders.h"
#include "platform/SystemLog.h"
#include "storage/SettingsDatabase.h"

namespace VelmoraBundle {

class SettingsStore {
public:
    SettingsStore(platform::SpecialFolders& folders, platform::SystemLog& log);
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // The database of the data folder, formed on first use: `dataFolder` when it is set (and then
    // kept), else the folder named by the bundle identifier in the per-user application-data
    // folder, made when missing, which is stored into `dataFolder`. Null when the platform has no
    // per-user application-data folder. Raises std::runtime_error for an identifier that cannot
    // name one folder, IOError when the folder cannot be made.
    SettingsDatabase* Database(const std::string& bundleId, std::optional<std::filesystem::path>& dataFolder);
    // The data folder alone, formed and made as Database does it, without opening the database.
    // False when the platform has no per-user application-data folder. Raises as Database.
    bool DataFolder(const std::string& bundleId, std::optional<std::filesystem::path>& dataFolder);

    // The schema version of the settings database, and its list of updates (none so far).
    static constexpr std::int64_t SchemaVersion = 1;
    static constexpr const char* SchemaUpdates = "[]";

private:
    platform::SpecialFolders& folders;
    platform::SystemLog& log;
    std::mutex mutex;
    std::unique_ptr<SettingsDatabase> database;

    bool formDataFolder(const std::string& bundleId, std::optional<std::filesystem::path>& dataFolder);
};

} // namespace VelmoraBundle
