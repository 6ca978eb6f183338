// The page lists one level of a local folder, with the details of each child.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>

#include "storage/LocalTime.h"
#include "storage/PosixFile.h"
#include "storage/ShellQuote.h"
#include "view/View.h"

namespace VelmoraBundle {

namespace {

struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};

// User names by id, looked up once per listing: a folder of thousands of files has few owners.
class OwnerNames {
public:
    const std::string& Name(uid_t user) {
        auto found = names.find(user);
        if (found != names.end()) {
            return found->second;
        }
        std::string name = std::to_string(user);
        passwd entry{};
        passwd* result = nullptr;
        std::string buffer(16384, '\0');
        if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &result) == 0 && result &&
            result->pw_name) {
            name = result->pw_name;
        }
        return names.emplace(user, std::move(name)).first->second;
    }

private:
    std::map<uid_t, std::string> names;
};

// The child `name` of the open folder `folder`; calls relative to the folder's descriptor spare the
// kernel walking the whole path again for every child.
Json describeChild(int folder, const std::filesystem::path& child, const std::string& name,
                   OwnerNames& owners, platform::Desktop& desktop) {
    struct statx status {};
    // Links are followed: a link describes what it points at.
    if (::statx(folder, name.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &status) != 0) {
        RaiseErrno();
    }
    const bool isFolder = S_ISDIR(status.stx_mode);
    const std::time_t created = (status.stx_mask & STATX_BTIME)
                                    ? status.stx_btime.tv_sec
                                    : static_cast<std::time_t>(status.stx_ctime.tv_sec);

    Json entry = Json::object();
    entry.get_ref<Json::object_t&>().reserve(12);
    entry["path"] = ShellQuote(child.string());
    entry["name"] = name;
    entry["isFolder"] = isFolder;
    entry["length"] = isFolder ? std::uint64_t{0} : static_cast<std::uint64_t>(status.stx_size);
    entry["creationDateTime"] = IsoLocalDateTime(created);
    entry["modificationDateTime"] = IsoLocalDateTime(status.stx_mtime.tv_sec);
    entry["isReadable"] = ::faccessat(folder, name.c_str(), R_OK, 0) == 0;
    entry["isWriteable"] = ::faccessat(folder, name.c_str(), W_OK, 0) == 0;
    entry["nativePath"] = child.string();
    entry["owner"] = owners.Name(status.stx_uid);
    entry["permissions"] = static_cast<int>(status.stx_mode & 0777);
    entry["type"] = desktop.GuessMimeType(child);
    return entry;
}

} // namespace

void View::receivedDirectoryListing(const std::string& path) {
    Json reply = Json::object();
    try {
        const auto item = parseLocalPath(path);
        if (!item) {
            throw MissingObjectError("The path names no folder.");
        }
        struct stat status {};
        if (::stat(item->c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
            return;
        }
        reply["path"] = path;

        std::unique_ptr<DIR, DirectoryCloser> directory(::opendir(item->c_str()));
        if (!directory) {
            RaiseErrno();
        }
        OwnerNames owners;
        Json children = Json::array();
        while (true) {
            errno = 0;
            const dirent* child = ::readdir(directory.get());
            if (!child) {
                if (errno != 0) {
                    RaiseErrno();
                }
                break;
            }
            const std::string name = child->d_name;
            if (name == "." || name == "..") {
                continue;
            }
            children.push_back(
                describeChild(::dirfd(directory.get()), *item / name, name, owners, platform.Shell()));
        }
        reply["children"] = std::move(children);
    } catch (const IOError&) {
        // Nothing described before the failure is sent.
        reply = Json::object();
    }
    SendMessage("internal_directoryListing", reply);
}

} // namespace VelmoraBundle
