// The page lists one level of a local folder, with the details of each child.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "platform/Errors.h"
#include "storage/DirectoryEntry.h"
#include "storage/LocalFiles.h"
#include "storage/PosixFile.h"

namespace VelmoraBundle {

namespace {

struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};

} // namespace

Json LocalFiles::Listing(const std::string& path) const {
    try {
        if (path.empty() || path.find('\0') != std::string::npos) {
            throw IOError(EINVAL, path.empty() ? "The path is empty." : "The path holds a NUL character.");
        }
        const auto item = Resolve(path);
        if (!item) {
            throw IOError(ENOENT, "The path names no folder.");
        }
        struct stat status {};
        if (::stat(item->c_str(), &status) != 0) {
            RaiseErrno();
        }
        if (!S_ISDIR(status.st_mode)) {
            throw IOError(ENOTDIR, std::strerror(ENOTDIR));
        }
        std::unique_ptr<DIR, DirectoryCloser> directory(::opendir(item->c_str()));
        if (!directory) {
            RaiseErrno();
        }
        // Children are named by joining text: a path object would split the whole path anew for each.
        std::string folderPath = item->native();
        if (folderPath.empty() || folderPath.back() != '/') {
            folderPath += '/';
        }
        const int folder = ::dirfd(directory.get());
        DirectoryEntryDescriber describer(desktop);
        Json children = Json::array();
        std::string childPath;
        while (true) {
            errno = 0;
            const dirent* child = ::readdir(directory.get());
            if (!child) {
                if (errno != 0) {
                    RaiseErrno();
                }
                break;
            }
            const char* name = child->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
                continue;
            }
            childPath.assign(folderPath).append(name);
            children.push_back(describer.Describe(folder, childPath, name));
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
