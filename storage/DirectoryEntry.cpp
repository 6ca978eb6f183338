#include "storage/DirectoryEntry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

#include "storage/LocalTime.h"
#include "storage/PosixFile.h"
#include "storage/ShellQuote.h"

namespace VelmoraBundle {

namespace {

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

const std::string& DirectoryEntryDescriber::dateText(DateText& date, std::time_t moment) {
    if (!date.Known || moment != date.Moment) {
        date.Text = IsoLocalDateTime(moment);
        date.Moment = moment;
        date.Known = true;
    }
    return date.Text;
}

const std::string& DirectoryEntryDescriber::ownerName(uid_t user) {
    auto found = owners.find(user);
    if (found != owners.end()) {
        return found->second;
    }
    std::string name = std::to_string(user);
    passwd entry{};
    passwd* result = nullptr;
    std::string buffer(16384, '\0');
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_name) {
        name = result->pw_name;
    }
    return owners.emplace(user, std::move(name)).first->second;
}

Json DirectoryEntryDescriber::Describe(int folder, const std::string& nativePath, const char* name) {
    struct statx status {};
    // Links are followed: a link describes what it points at.
    if (::statx(folder, name, 0, STATX_BASIC_STATS | STATX_BTIME, &status) != 0) {
        RaiseErrno();
    }
    const bool isFolder = S_ISDIR(status.stx_mode);
    const std::time_t creation = (status.stx_mask & STATX_BTIME)
                                     ? status.stx_btime.tv_sec
                                     : static_cast<std::time_t>(status.stx_ctime.tv_sec);
    const auto [readable, writeable] = accessRights(folder, name);
    const platform::FileKind kind = isFolder                   ? platform::FileKind::Folder
                                    : S_ISREG(status.stx_mode) ? platform::FileKind::RegularFile
                                                               : platform::FileKind::Other;

    // The members go straight to the end of the object's list: looking each name up first, as
    // entry[name] would, is wasted on a new object.
    Json entry = Json::object();
    auto& members = entry.get_ref<Json::object_t&>();
    members.reserve(12);
    members.emplace_back("path", ShellQuote(nativePath));
    members.emplace_back("name", name);
    members.emplace_back("isFolder", isFolder);
    members.emplace_back("length", isFolder ? std::uint64_t{0} : static_cast<std::uint64_t>(status.stx_size));
    members.emplace_back("creationDateTime", dateText(created, creation));
    members.emplace_back("modificationDateTime", dateText(modified, status.stx_mtime.tv_sec));
    members.emplace_back("isReadable", readable);
    members.emplace_back("isWriteable", writeable);
    members.emplace_back("nativePath", nativePath);
    members.emplace_back("owner", ownerName(status.stx_uid));
    members.emplace_back("permissions", static_cast<int>(status.stx_mode & 0777));
    members.emplace_back("type", desktop.GuessMimeType(nativePath, kind));
    return entry;
}

} // namespace VelmoraBundle
