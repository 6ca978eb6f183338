// The page lists one level of a local folder, with the details of each child.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "storage/ChildDescription.h"
#include "storage/LargeBuffer.h"
#include "storage/PosixFile.h"
#include "view/View.h"

namespace VelmoraBundle {

namespace {

// Children described by one thread; a folder of a few hundred is not worth a second one.
constexpr std::size_t childrenPerShare = 1000;

struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};

// Thousands of described children are freed on several threads, as they were made.
void releaseInShares(Json& reply) {
    auto found = reply.find("children");
    if (found == reply.end() || !found->is_array()) {
        return;
    }
    auto& list = found->get_ref<Json::array_t&>();
    const std::size_t shares = SharesFor(list.size(), childrenPerShare);
    std::vector<Json::array_t> parts(shares);
    for (std::size_t share = 0; share < shares; ++share) {
        parts[share].assign(std::make_move_iterator(list.begin() + list.size() * share / shares),
                            std::make_move_iterator(list.begin() + list.size() * (share + 1) / shares));
    }
    list.clear();
    RunInShares(shares, [&parts](std::size_t share) { Json::array_t().swap(parts[share]); });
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

    Json reply = Json::object();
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
        // Each share describes a run of children of its own: the lookups in the kernel and the type
        // guesses of a large folder go on on several cores at once.
        const int folder = ::dirfd(directory.get());
        platform::Desktop& desktop = platform.Shell();
        const std::size_t shares = SharesFor(starts.size(), childrenPerShare);
        std::vector<Json::array_t> parts(shares);
        RunInShares(shares, [&](std::size_t share) {
            const std::size_t first = starts.size() * share / shares;
            const std::size_t end = starts.size() * (share + 1) / shares;
            Json::array_t& out = parts[share];
            out.reserve(end - first);
            ChildDescriber describer(desktop);
            std::string childPath = folderPath;
            for (std::size_t index = first; index < end; ++index) {
                const char* name = names.c_str() + starts[index];
                childPath.resize(folderPath.size());
                childPath += name;
                out.push_back(describer.Describe(folder, childPath, name));
            }
        });

        reply["path"] = path;
        Json children = Json::array();
        auto& list = children.get_ref<Json::array_t&>();
        list.reserve(starts.size());
        for (auto& part : parts) {
            std::move(part.begin(), part.end(), std::back_inserter(list));
        }
        reply["children"] = std::move(children);
    } catch (const IOError&) {
        // Nothing described before the failure is sent.
        reply = Json::object();
    }
    SendMessage(messageName, reply);
    releaseInShares(reply);
}

} // namespace VelmoraBundle
