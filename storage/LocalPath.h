#pragma once
// Page paths such as "{desktop}/notes.txt": a placeholder stands for the native path of a folder.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace VelmoraBundle {

// The placeholder table. Keys compare without regard to case.
struct LocalPathDefinitions {
    // In the order they are filled; an empty folder means the folder is not known (yet).
    std::vector<std::pair<std::string, std::string>> Entries;
    const std::string* Find(const std::string& placeholder) const;
};

// The item the page's path names: a path that starts with "/" is taken whole; otherwise each
// component between "/" is a placeholder (replaced by its folder), "." or ".." (dropped: they
// never climb out of a placeholder's folder) or a name. Nothing when no component is left, or
// when a placeholder's folder is not known.
std::optional<std::filesystem::path> ResolveLocalPath(const LocalPathDefinitions& definitions,
                                                      const std::string& path);

} // namespace VelmoraBundle
