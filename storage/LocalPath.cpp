#include "storage/LocalPath.h"

#include <string_view>

#include "common/TextCompare.h"
#include "platform/Paths.h"

namespace VelmoraBundle {

namespace {

bool isSeparator(char c, PathStyle style) {
    return c == '/' || (style == PathStyle::Windows && c == '\\');
}

bool isDrive(std::string_view text) {
    return text.size() == 2 && text[1] == ':' &&
           ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
}

// A folder's path without its root, as the child of another: "/usr/x" gives "usr/x", and on
// Windows "C:\x" and "\\server\share\x" give "x" and "share\x".
std::string_view withoutRoot(std::string_view name, PathStyle style) {
    if (style == PathStyle::Windows) {
        if (name.size() >= 2 && isDrive(name.substr(0, 2))) {
            name.remove_prefix(2);
        } else if (name.size() > 2 && isSeparator(name[0], style) && isSeparator(name[1], style) &&
                   !isSeparator(name[2], style)) {
            // A UNC path's server name is its root's name.
            std::size_t end = 2;
            while (end < name.size() && !isSeparator(name[end], style)) {
                ++end;
            }
            name.remove_prefix(end);
        }
    }
    while (!name.empty() && isSeparator(name.front(), style)) {
        name.remove_prefix(1);
    }
    return name;
}

// Appends a child to the item as the system's path join does: a separator unless the item is
// empty or ends in one.
void appendChild(std::string& item, std::string_view child, PathStyle style) {
    const char separator = style == PathStyle::Windows ? '\\' : '/';
    if (style == PathStyle::Posix) {
        if (!item.empty() && !isSeparator(item.back(), style)) {
            item += separator;
        }
        item += child;
        return;
    }
    // Windows reads "\" as a separator too, so a child's "." and ".." steps are dropped here
    // as well: they would climb out of the folder just the same.
    bool first = true;
    std::size_t start = 0;
    while (start <= child.size()) {
        std::size_t end = start;
        while (end < child.size() && !isSeparator(child[end], style)) {
            ++end;
        }
        const std::string_view step = child.substr(start, end - start);
        start = end + 1;
        if (step == "." || step == "..") {
            continue;
        }
        if (!first && step.empty()) {
            continue;
        }
        first = false;
        if (!item.empty() && !isSeparator(item.back(), style) && !(item.size() == 2 && isDrive(item))) {
            item += separator;
        }
        item += step;
    }
}

} // namespace

const std::string* LocalPathDefinitions::Find(const std::string& placeholder) const {
    for (const auto& [name, folder] : Entries) {
        if (EqualIgnoringCase(name, placeholder)) {
            return &folder;
        }
    }
    return nullptr;
}

std::optional<std::string> ResolveLocalPathText(const LocalPathDefinitions& definitions,
                                                const std::string& path, PathStyle style) {
    if (!path.empty() && path.front() == '/') {
        return path;
    }
    std::optional<std::string> item;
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
            // "C:" alone names the drive's working folder; the page means the drive itself.
            item = style == PathStyle::Windows && isDrive(name) ? name + '\\' : name;
        } else {
            appendChild(*item, withoutRoot(name, style), style);
        }
    }
    return item;
}

std::optional<std::filesystem::path> ResolveLocalPath(const LocalPathDefinitions& definitions,
                                                      const std::string& path) {
    const auto text = ResolveLocalPathText(definitions, path, NativePathStyle);
    if (!text) {
        return std::nullopt;
    }
    return platform::PathFromUtf8(*text);
}

} // namespace VelmoraBundle
