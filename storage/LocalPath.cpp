#include "storage/LocalPath.h"

#include "common/TextCompare.h"

namespace VelmoraBundle {

const std::string* LocalPathDefinitions::Find(const std::string& placeholder) const {
    for (const auto& [name, folder] : Entries) {
        if (EqualIgnoringCase(name, placeholder)) {
            return &folder;
        }
    }
    return nullptr;
}

std::optional<std::filesystem::path> ResolveLocalPath(const LocalPathDefinitions& definitions,
                                                      const std::string& path) {
    if (!path.empty() && path.front() == '/') {
        return std::filesystem::path(path);
    }
    std::optional<std::filesystem::path> item;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        const std::string component = path.substr(start, slash - start);
        start = slash + 1;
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
