// Page paths with placeholders such as "{desktop}/notes.txt" become native paths.
#include <algorithm>
#include <cctype>
#include <mutex>
#include <utility>

#include "storage/LocalPath.h"
#include "view/View.h"

namespace VelmoraBundle {

namespace {

bool equalsIgnoringCase(const std::string& left, const std::string& right) {
    return left.size() == right.size() &&
           std::equal(left.begin(), left.end(), right.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

// One table per process, filled anew on every call so that it follows the current folders.
std::mutex definitionsMutex;
LocalPathDefinitions definitions;

std::vector<std::string> splitAtSlashes(const std::string& path) {
    std::vector<std::string> components;
    size_t start = 0;
    while (true) {
        const size_t slash = path.find('/', start);
        if (slash == std::string::npos) {
            components.push_back(path.substr(start));
            return components;
        }
        components.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
}

} // namespace

const std::string* LocalPathDefinitions::Find(const std::string& placeholder) const {
    for (const auto& [name, folder] : Entries) {
        if (equalsIgnoringCase(name, placeholder)) {
            return &folder;
        }
    }
    return nullptr;
}

LocalPathDefinitions View::localPathDefinitions() {
    auto& folders = platform.Folders();
    const auto text = [](const std::filesystem::path& folder) { return folder.string(); };
    LocalPathDefinitions table;
    table.Entries = {
        {"{appdata}", text(folders.UserData())},
        {"{desktop}", text(folders.Desktop())},
        {"{documents}", text(folders.Documents())},
        {"{home}", text(folders.Home())},
        {"{library}", text(folders.UserData())},
        {"{preferences}", text(folders.UserPreferences())},
        {"{fonts}", text(folders.Fonts())},
        {"{resources}", text(resourceFolder)},
        {"{temporary}", text(folders.Temporary())},
        {"{app}", text(platform.App().ExecutableFolder())},
        {"{appuser}", dataPath ? text(*dataPath) : std::string()},
        {"{appchild}", binaryFile ? text(binaryFile->parent_path()) : std::string()},
        {"{sharedappdata}", text(folders.SharedData())},
        {"{shareddesktop}", text(folders.SharedDesktop())},
        {"{shareddocuments}", text(folders.SharedDocuments())},
        {"{sharedpreferences}", text(folders.SharedPreferences())},
    };
    return table;
}

std::optional<std::filesystem::path> View::parseLocalPath(const std::string& path) {
    std::lock_guard lock(definitionsMutex);
    definitions = localPathDefinitions();

    if (!path.empty() && path.front() == '/') {
        return std::filesystem::path(path);
    }

    std::optional<std::filesystem::path> item;
    for (const std::string& component : splitAtSlashes(path)) {
        // "." and ".." never climb: a path that starts at a placeholder stays inside its folder.
        if (component == "." || component == "..") {
            continue;
        }
        std::string name = component;
        if (const std::string* folder = definitions.Find(component)) {
            // A folder that is not known yet (no data folder, no child located) cannot anchor a
            // path; resolving it against the working folder instead would name some other file.
            if (folder->empty()) {
                return std::nullopt;
            }
            name = *folder;
        }
        if (!item) {
            item = std::filesystem::path(name);
        } else {
            *item /= std::filesystem::path(name).relative_path();
        }
    }
    return item;
}

} // namespace VelmoraBundle
