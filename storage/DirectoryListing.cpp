// The page lists one level of a local folder, with the details of each child.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/JsonText.h"
#include "storage/LargeBuffer.h"
#include "storage/LocalTime.h"
#include "storage/PosixFile.h"
#include "storage/ShellQuote.h"
#include "view/View.h"

namespace VelmoraBundle {

namespace {

// Children described by one thread; a folder of a few hundred is not worth a second one.
constexpr std::size_t childrenPerShare = 1000;
// Room for one child's members but its paths and name, a little more than they take.
constexpr std::size_t fixedPerChild = 400;

struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};

// User names by id, looked up once per listing and kept as JSON text: a folder of thousands of
// files has few owners.
class OwnerNames {
public:
    const std::string& Text(uid_t user) {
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
        std::string text;
        json::AppendString(text, name);
        return names.emplace(user, std::move(text)).first->second;
    }

private:
    std::map<uid_t, std::string> names;
};

// Dates as JSON text, the last one kept: files of one folder were often written in the same second.
class DateTexts {
public:
    const std::string& Text(std::time_t moment) {
        if (!known || moment != last) {
            text = '"' + IsoLocalDateTime(moment) + '"';
            last = moment;
            known = true;
        }
        return text;
    }

private:
    std::time_t last = 0;
    bool known = false;
    std::string text;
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

// Appends the JSON object of the child `name` of the open folder `folder`; calls relative to the
// folder's descriptor spare the kernel walking the whole path again for every child. The members
// come in the order the page expects them.
// What one listing keeps from child to child, so that a child costs no allocations of its own.
struct ListingState {
    OwnerNames Owners;
    DateTexts Dates[2]; // creation, modification
    std::string Quoted;
};

void appendChild(std::string& out, int folder, const std::string& nativePath, const char* name,
                 ListingState& state, platform::Desktop& desktop) {
    struct statx status {};
    // Links are followed: a link describes what it points at.
    if (::statx(folder, name, 0, STATX_BASIC_STATS | STATX_BTIME, &status) != 0) {
        RaiseErrno();
    }
    const bool isFolder = S_ISDIR(status.stx_mode);
    const std::time_t created = (status.stx_mask & STATX_BTIME)
                                    ? status.stx_btime.tv_sec
                                    : static_cast<std::time_t>(status.stx_ctime.tv_sec);
    const auto [readable, writeable] = accessRights(folder, name);
    const platform::FileKind kind = isFolder                   ? platform::FileKind::Folder
                                    : S_ISREG(status.stx_mode) ? platform::FileKind::RegularFile
                                                               : platform::FileKind::Other;

    out += "{\"path\":";
    state.Quoted.clear();
    AppendShellQuoted(state.Quoted, nativePath);
    json::AppendString(out, state.Quoted);
    out += ",\"name\":";
    json::AppendString(out, name);
    // The members that need no escaping are written into one small buffer and appended at once.
    Pieces middle;
    middle.Put(",\"isFolder\":");
    middle.PutTruth(isFolder);
    middle.Put(",\"length\":");
    middle.PutNumber(isFolder ? std::uint64_t{0} : static_cast<std::uint64_t>(status.stx_size));
    middle.Put(",\"creationDateTime\":");
    middle.Put(state.Dates[0].Text(created));
    middle.Put(",\"modificationDateTime\":");
    middle.Put(state.Dates[1].Text(status.stx_mtime.tv_sec));
    middle.Put(",\"isReadable\":");
    middle.PutTruth(readable);
    middle.Put(",\"isWriteable\":");
    middle.PutTruth(writeable);
    middle.Put(",\"nativePath\":");
    middle.AppendTo(out);
    json::AppendString(out, nativePath);
    out += ",\"owner\":";
    out += state.Owners.Text(status.stx_uid);
    Pieces last;
    last.Put(",\"permissions\":");
    last.PutNumber(status.stx_mode & 0777u);
    last.Put(",\"type\":");
    last.AppendTo(out);
    json::AppendString(out, desktop.GuessMimeType(nativePath, kind));
    out += '}';
}

} // namespace

void View::receivedDirectoryListing(const std::string& path) {
    constexpr const char* messageName = "internal_directoryListing";
    const auto item = parseLocalPath(path);
    if (!item) {
        throw MissingObjectError("The path names no folder.");
    }
    struct stat status {};
    if (::stat(item->c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return;
    }

    // {"path", "children": [...]}, written as text straight into the body that is posted: a
    // listing of thousands of files never becomes a tree of values first.
    std::string body = messageBodyStart(messageName);
    const std::size_t dataStart = body.size();
    try {
        std::unique_ptr<DIR, DirectoryCloser> directory(::opendir(item->c_str()));
        if (!directory) {
            RaiseErrno();
        }
        // The names first, in the order the folder gives them; then the children are described.
        std::string names; // each followed by a NUL
        std::vector<std::size_t> starts;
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
            starts.push_back(names.size());
            names.append(name).push_back('\0');
        }

        // Children are named by joining text: a path object would split the whole path anew for each.
        std::string folderPath = item->native();
        if (folderPath.empty() || folderPath.back() != '/') {
            folderPath += '/';
        }
        // Each share describes a run of children into text of its own: the lookups in the kernel
        // and the type guesses of a large folder go on on several cores at once.
        const int folder = ::dirfd(directory.get());
        platform::Desktop& desktop = platform.Shell();
        const std::size_t shares = SharesFor(starts.size(), childrenPerShare);
        std::vector<std::string> parts(shares);
        RunInShares(shares, [&](std::size_t share) {
            const std::size_t first = starts.size() * share / shares;
            const std::size_t end = starts.size() * (share + 1) / shares;
            if (first == end) {
                return;
            }
            const std::size_t nameBytes = (end < starts.size() ? starts[end] : names.size()) - starts[first];
            std::string& out = parts[share];
            out.reserve((end - first) * (fixedPerChild + 2 * folderPath.size()) + 3 * nameBytes);
            ListingState state;
            std::string childPath = folderPath;
            for (std::size_t index = first; index < end; ++index) {
                const char* name = names.c_str() + starts[index];
                if (index > first) {
                    out += ',';
                }
                childPath.resize(folderPath.size());
                childPath += name;
                appendChild(out, folder, childPath, name, state, desktop);
            }
        });

        std::size_t size = body.size() + path.size() + 32;
        for (const auto& part : parts) {
            size += part.size() + 1;
        }
        ReserveLarge(body, size);
        body += "{\"path\":";
        json::AppendString(body, path);
        body += ",\"children\":[";
        bool first = true;
        for (const auto& part : parts) {
            if (part.empty()) {
                continue;
            }
            if (!first) {
                body += ',';
            }
            first = false;
            body += part;
        }
        body += "]}";
    } catch (const IOError&) {
        // Nothing described before the failure is sent.
        body.resize(dataStart);
        body += "{}";
    }
    sendMessageBody(messageName, std::move(body));
}

} // namespace VelmoraBundle
