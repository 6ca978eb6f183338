#include "child/ZipExtract.h"

#include <archive.h>
#include <archive_entry.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Errors.h"

namespace VelmoraBundle {

namespace {

struct ReaderFree {
    void operator()(archive* reader) const { archive_read_free(reader); }
};
struct WriterFree {
    void operator()(archive* writer) const { archive_write_free(writer); }
};
using Reader = std::unique_ptr<archive, ReaderFree>;
using Writer = std::unique_ptr<archive, WriterFree>;

using Steps = std::vector<std::string>;

// Symbolic links may chain through each other; more hops than this count as leading out.
constexpr int maximumLinkHops = 40;

[[noreturn]] void fail(archive* handle, const std::string& what) {
    const int number = archive_errno(handle);
    const char* text = archive_error_string(handle);
    throw IOError(number > 0 ? number : EINVAL, what + (text ? std::string(": ") + text : std::string()));
}

[[noreturn]] void unsafe(const std::string& entry) {
    throw IOError(EINVAL, "Unsafe archive entry: " + entry);
}

// Where an archive is read from: a file by path, an open file from its start, or bytes.
struct ArchiveSource {
    const std::filesystem::path* File = nullptr;
    int Descriptor = -1;
    std::string_view Bytes;
};

Reader openArchive(const ArchiveSource& source) {
    Reader reader(archive_read_new());
    if (!reader) {
        throw IOError(ENOMEM, "Unable to read archive.");
    }
    archive_read_support_format_zip(reader.get());
    int opened;
    if (source.File) {
        opened = archive_read_open_filename(reader.get(), source.File->c_str(), 64 * 1024);
    } else if (source.Descriptor >= 0) {
        if (::lseek(source.Descriptor, 0, SEEK_SET) != 0) {
            throw IOError(errno, "Unable to read archive.");
        }
        opened = archive_read_open_fd(reader.get(), source.Descriptor, 64 * 1024);
    } else {
        opened = archive_read_open_memory(reader.get(), source.Bytes.data(), source.Bytes.size());
    }
    if (opened != ARCHIVE_OK) {
        fail(reader.get(), "Not a readable ZIP archive");
    }
    return reader;
}

[[noreturn]] void tooLarge(std::int64_t maximumBytes) {
    throw IOError(EFBIG, "The archive unpacks to more than " + std::to_string(maximumBytes) + " bytes.");
}

// The path's steps without empty and "." steps; empty when it is absolute or climbs with "..".
std::optional<Steps> relativeSteps(const std::string& path) {
    if (path.empty() || path.front() == '/') {
        return std::nullopt;
    }
    Steps steps;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string step = path.substr(start, end - start);
        if (step == "..") {
            return std::nullopt;
        }
        if (!step.empty() && step != ".") {
            steps.push_back(step);
        }
        start = end + 1;
    }
    if (steps.empty()) {
        return std::nullopt;
    }
    return steps;
}

std::string joined(const Steps& steps, std::size_t count) {
    std::string path;
    for (std::size_t i = 0; i < count; ++i) {
        path += (i ? "/" : "") + steps[i];
    }
    return path;
}

// Whether a link placed at `location` with this target resolves outside the folder, following
// the archive's other links on the way.
bool leadsOutside(const Steps& location, const std::string& target,
                  const std::map<std::string, std::string>& links) {
    Steps current(location.begin(), location.end() - 1);
    std::vector<std::string> pending; // reversed, so the next step is at the back
    auto push = [&pending](const std::string& path) {
        if (!path.empty() && path.front() == '/') {
            return false;
        }
        std::vector<std::string> steps;
        std::size_t start = 0;
        while (start <= path.size()) {
            const std::size_t end = std::min(path.find('/', start), path.size());
            steps.push_back(path.substr(start, end - start));
            start = end + 1;
        }
        pending.insert(pending.end(), steps.rbegin(), steps.rend());
        return true;
    };
    if (!push(target)) {
        return true;
    }
    int hops = 0;
    while (!pending.empty()) {
        const std::string step = pending.back();
        pending.pop_back();
        if (step.empty() || step == ".") {
            continue;
        }
        if (step == "..") {
            if (current.empty()) {
                return true;
            }
            current.pop_back();
            continue;
        }
        current.push_back(step);
        const auto link = links.find(joined(current, current.size()));
        if (link != links.end()) {
            current.pop_back();
            if (++hops > maximumLinkHops || !push(link->second)) {
                return true;
            }
        }
    }
    return false;
}

// Reads every entry with its data, so that damage shows before anything is written, and
// rejects the archive when any entry would land outside the folder.
void checkEntries(const ArchiveSource& source, std::int64_t maximumBytes) {
    Reader reader = openArchive(source);
    std::int64_t total = 0;
    std::vector<std::pair<std::string, Steps>> entries;
    std::vector<std::pair<std::string, Steps>> hardlinks; // entry, target
    std::map<std::string, std::string> links;
    std::vector<char> buffer(64 * 1024);
    archive_entry* entry = nullptr;
    int status;
    // A warning is a failure too: whatever libarchive could not do properly is not installed.
    while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
        const char* name = archive_entry_pathname(entry);
        const std::string path = name ? name : "";
        const auto steps = relativeSteps(path);
        if (!steps) {
            unsafe(path);
        }
        if (const char* hardlink = archive_entry_hardlink(entry)) {
            const auto target = relativeSteps(hardlink);
            if (!target) {
                unsafe(path);
            }
            hardlinks.emplace_back(path, *target);
        }
        // Files, folders and links only: no devices, pipes or sockets.
        const auto type = archive_entry_filetype(entry);
        if (!archive_entry_hardlink(entry) && type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK) {
            unsafe(path);
        }
        if (type == AE_IFLNK) {
            const char* target = archive_entry_symlink(entry);
            links[joined(*steps, steps->size())] = target ? target : "";
        }
        entries.emplace_back(path, *steps);
        // What the entry says it holds, and then what it really holds: a bomb stops at the bound.
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > maximumBytes - total) {
            tooLarge(maximumBytes);
        }
        la_ssize_t read;
        while ((read = archive_read_data(reader.get(), buffer.data(), buffer.size())) > 0) {
            total += read;
            if (total > maximumBytes) {
                tooLarge(maximumBytes);
            }
        }
        if (read < 0) {
            fail(reader.get(), "Damaged archive entry " + path);
        }
    }
    if (status != ARCHIVE_EOF) {
        fail(reader.get(), "Not a readable ZIP archive");
    }
    for (const auto& [path, steps] : entries) {
        for (std::size_t count = 1; count < steps.size(); ++count) {
            if (links.count(joined(steps, count))) {
                unsafe(path);
            }
        }
        const auto link = links.find(joined(steps, steps.size()));
        if (link != links.end() && leadsOutside(steps, link->second, links)) {
            unsafe(path);
        }
    }
    // A hard link may neither reach its target through a link of the archive nor copy a
    // symbolic link, whose relative target would resolve elsewhere from the new place.
    for (const auto& [path, target] : hardlinks) {
        for (std::size_t count = 1; count <= target.size(); ++count) {
            if (links.count(joined(target, count))) {
                unsafe(path);
            }
        }
    }
}

} // namespace

namespace {

void extract(const ArchiveSource& source, const std::filesystem::path& folder, std::int64_t maximumBytes) {
    checkEntries(source, maximumBytes);

    // Entries are written below the folder's real path: libarchive writes relative to the
    // process's working folder, which other threads share, so the path is made absolute here
    // instead. The checks above already refused absolute entry paths; the real path keeps
    // libarchive's symbolic-link check to the part inside the folder.
    std::error_code error;
    const std::filesystem::path base = std::filesystem::canonical(folder, error);
    if (error) {
        throw IOError(error.value(), "Unable to locate folder " + folder.string());
    }
    Reader reader = openArchive(source);
    Writer writer(archive_write_disk_new());
    if (!writer) {
        throw IOError(ENOMEM, "Unable to write archive entries.");
    }
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                     ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_PERM |
                                                     ARCHIVE_EXTRACT_TIME);
    // Every status but OK fails: the disk writer reports a failed or short write() (a full disk)
    // as a mere warning.
    std::int64_t written = 0;
    archive_entry* entry = nullptr;
    int status;
    while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
        const std::string path = archive_entry_pathname(entry);
        archive_entry_set_pathname(entry, (base / path).c_str());
        if (const char* hardlink = archive_entry_hardlink(entry)) {
            archive_entry_set_hardlink(entry, (base / hardlink).c_str());
        }
        // Keep the owner's bits and the executable bits, drop set-id bits and write access for others.
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) {
            fail(writer.get(), "Unable to write " + path);
        }
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        int read;
        while ((read = archive_read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK) {
            written += static_cast<std::int64_t>(size);
            if (written > maximumBytes) {
                tooLarge(maximumBytes);
            }
            if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK) {
                fail(writer.get(), "Unable to write " + path);
            }
        }
        if (read != ARCHIVE_EOF) {
            fail(reader.get(), "Damaged archive entry " + path);
        }
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK) {
            fail(writer.get(), "Unable to write " + path);
        }
    }
    if (status != ARCHIVE_EOF) {
        fail(reader.get(), "Not a readable ZIP archive");
    }
    if (archive_write_close(writer.get()) != ARCHIVE_OK) {
        fail(writer.get(), "Unable to finish unpacking");
    }
}

} // namespace

void CheckZip(int descriptor, std::int64_t maximumBytes) {
    checkEntries(ArchiveSource{nullptr, descriptor, {}}, maximumBytes);
}

void CheckZip(std::string_view bytes, std::int64_t maximumBytes) {
    checkEntries(ArchiveSource{nullptr, -1, bytes}, maximumBytes);
}

void ExtractZip(const std::filesystem::path& archive, const std::filesystem::path& folder,
                std::int64_t maximumBytes) {
    extract(ArchiveSource{&archive, -1, {}}, folder, maximumBytes);
}

void ExtractZip(int descriptor, const std::filesystem::path& folder, std::int64_t maximumBytes) {
    extract(ArchiveSource{nullptr, descriptor, {}}, folder, maximumBytes);
}

} // namespace VelmoraBundle
