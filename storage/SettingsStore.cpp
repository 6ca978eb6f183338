/*
 * Forms the data folder from a bundle identifier and makes the settings database object for it,
 * both on first use. The two public methods take the same lock and share formDataFolder, which
 * expects that lock to be held. The resulting path is kept in the caller's optional, while the
 * database is kept in the store.
 */
#include "storage/SettingsStore.h"

#include <stdexcept>
#include <system_error>

#include "platform/Errors.h"
#include "platform/Paths.h"

namespace VelmoraBundle {

namespace {

// The identifier becomes one folder name: anything that would climb out of the per-user folder or
// reach below it is refused rather than followed.
bool namesOneFolder(const std::string& identifier) {
    // A NUL is refused because system calls would end the path there and use a shorter name.
    return !identifier.empty() && identifier != "." && identifier != ".." &&
           identifier.find('/') == std::string::npos && identifier.find('\0') == std::string::npos;
}

} // namespace

SettingsStore::SettingsStore(platform::SpecialFolders& folders, platform::SystemLog& log)
    : folders(folders), log(log) {}

bool SettingsStore::DataFolder(const std::string& bundleId,
                               std::optional<std::filesystem::path>& dataFolder) {
    std::lock_guard lock(mutex);
    return formDataFolder(bundleId, dataFolder);
}

SettingsDatabase* SettingsStore::Database(const std::string& bundleId,
                                          std::optional<std::filesystem::path>& dataFolder) {
    std::lock_guard lock(mutex);
    if (!formDataFolder(bundleId, dataFolder)) {
        return nullptr;
    }
    // Constructing the object opens no file; its own methods connect later. The store keeps
    // ownership, so the returned pointer must not outlive the store.
    if (!database) {
        database = std::make_unique<SettingsDatabase>(*dataFolder, log, SchemaVersion, SchemaUpdates);
    }
    return database.get();
}

bool SettingsStore::formDataFolder(const std::string& bundleId,
                                   std::optional<std::filesystem::path>& dataFolder) {
    if (!dataFolder) {
        if (!namesOneFolder(bundleId)) {
            // The text is cut at the first NUL, where what() would end for its readers anyway;
            // without a NUL, find gives npos and the whole identifier is shown.
            throw std::runtime_error("The bundle identifier \"" + bundleId.substr(0, bundleId.find('\0')) +
                                     "\" cannot name a data folder.");
        }
        log.Identify(bundleId);
        const std::filesystem::path userData = folders.UserData();
        if (userData.empty()) {
            return false;
        }
        std::filesystem::path folder = userData / platform::PathFromUtf8(bundleId);
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) {
            throw IOError(error.value(), "Cannot create the data folder \"" + platform::Utf8FromPath(folder) +
                                             "\": " + error.message());
        }
        // Set only once the folder exists, so a failed attempt leaves it empty and the next call
        // tries again.
        dataFolder = folder;
    }
    return true;
}

} // namespace VelmoraBundle
