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
    // In the order they are filled; an empty folder means the folder is not known (yet). Folders
    // are native path texts in UTF-8.
    std::vector<std::pair<std::string, std::string>> Entries;
    const std::string* Find(const std::string& placeholder) const;
};

// The rules of native paths a page's path is resolved by: the build's own, or the other's in tests.
enum class PathStyle { Posix, Windows };
#ifdef _WIN32
inline constexpr PathStyle NativePathStyle = PathStyle::Windows;
#else
inline constexpr PathStyle NativePathStyle = PathStyle::Posix;
#endif

// The native path text (UTF-8) that the page's path names: a path that starts with "/" is taken
// whole; otherwise each component between "/" is a placeholder (replaced by its folder), "." or
// ".." (dropped: they never climb out of a placeholder's folder) or a name. The first component
// is taken as a native path (on Windows a drive such as "C:" stands for its root, so "C:/x" is
// "C:\x"); each later one is a child, without the root of a folder's path that stands in for it
// (on Windows also split at "\", whose "." and ".." steps are dropped as well). Nothing when no
// component is left, or when a placeholder's folder is not known.
std::optional<std::string> ResolveLocalPathText(const LocalPathDefinitions& definitions,
                                                const std::string& path, PathStyle style);

// The same as a path of this system.
std::optional<std::filesystem::path> ResolveLocalPath(const LocalPathDefinitions& definitions,
                                                      const std::string& path);

} // namespace VelmoraBundle
