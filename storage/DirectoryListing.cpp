// The page lists one level of a local folder, with the details of each child.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "bridge/JsonText.h"
#include "storage/ChildText.h"
#include "storage/LargeBuffer.h"
#include "storage/PosixFile.h"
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
            ChildTextWriter writer(desktop);
            std::string childPath = folderPath;
            for (std::size_t index = first; index < end; ++index) {
                const char* name = names.c_str() + starts[index];
                if (index > first) {
                    out += ',';
                }
                childPath.resize(folderPath.size());
                childPath += name;
                writer.Append(out, folder, childPath, name);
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
