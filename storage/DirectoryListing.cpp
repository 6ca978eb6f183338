// The page lists one level of a local folder, with the details of each child.
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/Directory.h"
#include "platform/Errors.h"
#include "platform/Paths.h"
#include "storage/DirectoryEntry.h"
#include "storage/LocalFiles.h"

namespace VelmoraBundle {

Json LocalFiles::Listing(const std::string& path) const {
    try {
        if (path.empty() || path.find('\0') != std::string::npos) {
            throw IOError(EINVAL, path.empty() ? "The path is empty." : "The path holds a NUL character.");
        }
        const auto item = Resolve(path);
        if (!item) {
            throw IOError(ENOENT, "The path names no folder.");
        }
        platform::DirectoryReader directory(*item);
        // Children are named by joining text: a path object would split the whole path anew for each.
        constexpr char separator = static_cast<char>(std::filesystem::path::preferred_separator);
        std::string folderPath = platform::Utf8FromPath(*item);
        if (folderPath.empty() || (folderPath.back() != '/' && folderPath.back() != separator)) {
            folderPath += separator;
        }
        DirectoryEntryDescriber describer(desktop);
        Json children = Json::array();
        std::string childPath;
        platform::DirectoryItem child;
        while (directory.Next(child)) {
            childPath.assign(folderPath).append(child.Name);
            children.push_back(describer.Describe(child, childPath));
        }
        Json reply = Json::object();
        reply["path"] = path;
        reply["children"] = std::move(children);
        return reply;
    } catch (const IOError& error) {
        // Nothing described before the failure is sent.
        return Json{
            {"path", path}, {"result", false}, {"errorNumber", error.Number}, {"errorMessage", error.what()}};
    } catch (const std::bad_alloc&) {
        return Json{{"path", path},
                    {"result", false},
                    {"errorNumber", ENOMEM},
                    {"errorMessage", std::strerror(ENOMEM)}};
    }
}

} // namespace VelmoraBundle
