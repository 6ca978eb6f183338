#include "storage/ChildText.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string_view>
#include <utility>

#include "bridge/JsonText.h"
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

// Short pieces of JSON text gathered on the stack: numbers, truth values, member names and dates.
class Pieces {
public:
    void Put(std::string_view text) {
        std::memcpy(at, text.data(), text.size());
        at += text.size();
    }
    void PutTruth(bool value) { Put(value ? std::string_view("true") : std::string_view("false")); }
    void PutNumber(std::uint64_t value) { at = std::to_chars(at, std::end(buffer), value).ptr; }
    void AppendTo(std::string& out) const { out.append(buffer, static_cast<std::size_t>(at - buffer)); }

private:
    // Room for every piece of one child with plenty to spare: member names, two dates, numbers.
    char buffer[320];
    char* at = buffer;
};

} // namespace

const std::string& ChildTextWriter::dateText(DateText& date, std::time_t moment) {
    if (!date.Known || moment != date.Moment) {
        date.Text = '"' + IsoLocalDateTime(moment) + '"';
        date.Moment = moment;
        date.Known = true;
    }
    return date.Text;
}

const std::string& ChildTextWriter::ownerText(uid_t user) {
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
    std::string text;
    json::AppendString(text, name);
    return owners.emplace(user, std::move(text)).first->second;
}

void ChildTextWriter::Append(std::string& out, int folder, const std::string& nativePath, const char* name) {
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

    out += "{\"path\":";
    quoted.clear();
    AppendShellQuoted(quoted, nativePath);
    json::AppendString(out, quoted);
    out += ",\"name\":";
    json::AppendString(out, name);
    // The members that need no escaping are written into one small buffer and appended at once.
    Pieces middle;
    middle.Put(",\"isFolder\":");
    middle.PutTruth(isFolder);
    middle.Put(",\"length\":");
    middle.PutNumber(isFolder ? std::uint64_t{0} : static_cast<std::uint64_t>(status.stx_size));
    middle.Put(",\"creationDateTime\":");
    middle.Put(dateText(created, creation));
    middle.Put(",\"modificationDateTime\":");
    middle.Put(dateText(modified, status.stx_mtime.tv_sec));
    middle.Put(",\"isReadable\":");
    middle.PutTruth(readable);
    middle.Put(",\"isWriteable\":");
    middle.PutTruth(writeable);
    middle.Put(",\"nativePath\":");
    middle.AppendTo(out);
    json::AppendString(out, nativePath);
    out += ",\"owner\":";
    out += ownerText(status.stx_uid);
    Pieces last;
    last.Put(",\"permissions\":");
    last.PutNumber(status.stx_mode & 0777u);
    last.Put(",\"type\":");
    last.AppendTo(out);
    json::AppendString(out, desktop.GuessMimeType(nativePath, kind));
    out += '}';
}

} // namespace VelmoraBundle
