// Folder listings with readdir, and each child's details by calls relative to the folder's
// descriptor: they spare the kernel walking the whole path again for every child.
#include "platform/Directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <tuple>
#include <utility>

#include "platform/Errors.h"

namespace VelmoraBundle::platform {

namespace {

[[noreturn]] void raiseErrno() {
    const int number = errno;
    throw IOError(number, std::strerror(number));
}

struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};

// What access(2) says for reading and writing. The common case, a file that may be both read and
// written, takes one check.
std::pair<bool, bool> accessRights(int folder, const char* name) {
    if (::faccessat(folder, name, R_OK | W_OK, 0) == 0) {
        return {true, true};
    }
    if (::faccessat(folder, name, R_OK, 0) == 0) {
        return {true, false};
    }
    return {false, ::faccessat(folder, name, W_OK, 0) == 0};
}

} // namespace

struct DirectoryReader::State {
    std::unique_ptr<DIR, DirectoryCloser> Directory;
    // The owners' names, looked up once: a folder of thousands of files has few owners.
    std::map<uid_t, std::string> Owners;

    const std::string& ownerName(uid_t user) {
        auto found = Owners.find(user);
        if (found != Owners.end()) {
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
        return Owners.emplace(user, std::move(name)).first->second;
    }
};

DirectoryReader::DirectoryReader(const std::filesystem::path& folder) : state(std::make_unique<State>()) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) {
        raiseErrno();
    }
    if (!S_ISDIR(status.st_mode)) {
        throw IOError(ENOTDIR, std::strerror(ENOTDIR));
    }
    state->Directory.reset(::opendir(folder.c_str()));
    if (!state->Directory) {
        raiseErrno();
    }
}

DirectoryReader::~DirectoryReader() = default;

bool DirectoryReader::Next(DirectoryItem& item) {
    const int folder = ::dirfd(state->Directory.get());
    while (true) {
        errno = 0;
        const dirent* child = ::readdir(state->Directory.get());
        if (!child) {
            if (errno != 0) {
                raiseErrno();
            }
            return false;
        }
        const char* name = child->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            continue;
        }
        struct statx status {};
        // Links are followed: a link describes what it points at.
        if (::statx(folder, name, 0, STATX_BASIC_STATS | STATX_BTIME, &status) != 0) {
            raiseErrno();
        }
        const bool isFolder = S_ISDIR(status.stx_mode);
        item.Name.assign(name);
        item.Kind = isFolder                   ? FileKind::Folder
                    : S_ISREG(status.stx_mode) ? FileKind::RegularFile
                                               : FileKind::Other;
        item.Length = status.stx_size;
        item.Created = (status.stx_mask & STATX_BTIME) ? status.stx_btime.tv_sec
                                                       : static_cast<std::time_t>(status.stx_ctime.tv_sec);
        item.Modified = status.stx_mtime.tv_sec;
        std::tie(item.Readable, item.Writeable) = accessRights(folder, name);
        item.Owner = state->ownerName(status.stx_uid);
        item.Permissions = static_cast<int>(status.stx_mode & 0777);
        return true;
    }
}

} // namespace VelmoraBundle::platform
