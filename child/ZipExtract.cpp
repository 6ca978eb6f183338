#include "child/ZipExtract.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Errors.h"
#include "platform/File.h"
#include "platform/Paths.h"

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

// Where an archive is read from: an open file from its start, or bytes.
struct ArchiveSource {
    const platform::File* File = nullptr;
    std::string_view Bytes;
};

// An open file as libarchive reads it: in blocks, and with seeks, so that a ZIP archive is read
// by its central directory.
struct FileReading {
    static constexpr std::size_t blockBytes = 64 * 1024;
    const platform::File* File;
    std::unique_ptr<char[]> Block = std::make_unique_for_overwrite<char[]>(blockBytes);

    static la_ssize_t read(archive* handle, void* data, const void** block) {
        auto& reading = *static_cast<FileReading*>(data);
        try {
            *block = reading.Block.get();
            return static_cast<la_ssize_t>(reading.File->ReadSome(reading.Block.get(), blockBytes));
        } catch (const IOError& error) {
            archive_set_error(handle, error.Number, "%s", error.what());
            return ARCHIVE_FATAL;
        }
    }
    static la_int64_t seek(archive* handle, void* data, la_int64_t offset, int whence) {
        auto& reading = *static_cast<FileReading*>(data);
        const auto origin = whence == SEEK_SET   ? platform::File::Origin::Begin
                            : whence == SEEK_CUR ? platform::File::Origin::Current
                                                 : platform::File::Origin::End;
        try {
            return reading.File->Seek(offset, origin);
        } catch (const IOError& error) {
            archive_set_error(handle, error.Number, "%s", error.what());
            return ARCHIVE_FATAL;
        }
    }
    static la_int64_t skip(archive* handle, void* data, la_int64_t request) {
        auto& reading = *static_cast<FileReading*>(data);
        try {
            const std::int64_t before = reading.File->Seek(0, platform::File::Origin::Current);
            return reading.File->Seek(request, platform::File::Origin::Current) - before;
        } catch (const IOError& error) {
            archive_set_error(handle, error.Number, "%s", error.what());
            return ARCHIVE_FATAL;
        }
    }
};

// The reader and what it reads from, which must outlive it.
struct OpenArchive {
    std::unique_ptr<FileReading> Reading;
    Reader Handle;
    archive* get() const { return Handle.get(); }
};

OpenArchive openArchive(const ArchiveSource& source) {
    OpenArchive opened;
    opened.Handle.reset(archive_read_new());
    if (!opened.Handle) {
        throw IOError(ENOMEM, "Unable to read archive.");
    }
    archive* reader = opened.get();
    archive_read_support_format_zip(reader);
    int status;
    if (source.File) {
        source.File->Seek(0, platform::File::Origin::Begin);
        opened.Reading = std::make_unique<FileReading>(FileReading{source.File});
        archive_read_set_read_callback(reader, &FileReading::read);
        archive_read_set_seek_callback(reader, &FileReading::seek);
        archive_read_set_skip_callback(reader, &FileReading::skip);
        archive_read_set_callback_data(reader, opened.Reading.get());
        status = archive_read_open1(reader);
    } else {
        status = archive_read_open_memory(reader, source.Bytes.data(), source.Bytes.size());
    }
    if (status != ARCHIVE_OK) {
        fail(reader, "Not a readable ZIP archive");
    }
    return opened;
}

// An entry's names in the system's own form of paths (bytes, or UTF-16 on Windows), so that
// names beyond ASCII reach the disk as the archive has them.
[[maybe_unused]] const char* entryName(archive_entry* entry, const char*) {
    return archive_entry_pathname(entry);
}
[[maybe_unused]] const wchar_t* entryName(archive_entry* entry, const wchar_t*) {
    return archive_entry_pathname_w(entry);
}
[[maybe_unused]] const char* entryLink(archive_entry* entry, const char*) {
    return archive_entry_hardlink(entry);
}
[[maybe_unused]] const wchar_t* entryLink(archive_entry* entry, const wchar_t*) {
    return archive_entry_hardlink_w(entry);
}
[[maybe_unused]] void setEntryName(archive_entry* entry, const char* name) {
    archive_entry_set_pathname(entry, name);
}
[[maybe_unused]] void setEntryName(archive_entry* entry, const wchar_t* name) {
    archive_entry_copy_pathname_w(entry, name);
}
[[maybe_unused]] void setEntryLink(archive_entry* entry, const char* name) {
    archive_entry_set_hardlink(entry, name);
}
[[maybe_unused]] void setEntryLink(archive_entry* entry, const wchar_t* name) {
    archive_entry_copy_hardlink_w(entry, name);
}
using NativeChar = std::filesystem::path::value_type;
constexpr const NativeChar* native = nullptr;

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
    const OpenArchive reader = openArchive(source);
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
        throw IOError(error.value(), "Unable to locate folder " + platform::Utf8FromPath(folder));
    }
    const OpenArchive reader = openArchive(source);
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
        setEntryName(entry, (base / entryName(entry, native)).c_str());
        if (const NativeChar* hardlink = entryLink(entry, native)) {
            setEntryLink(entry, (base / hardlink).c_str());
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

void CheckZip(const platform::File& file, std::int64_t maximumBytes) {
    checkEntries(ArchiveSource{&file, {}}, maximumBytes);
}

void CheckZip(std::string_view bytes, std::int64_t maximumBytes) {
    checkEntries(ArchiveSource{nullptr, bytes}, maximumBytes);
}

void ExtractZip(const std::filesystem::path& archive, const std::filesystem::path& folder,
                std::int64_t maximumBytes) {
    const platform::File file = platform::File::OpenForReading(archive);
    extract(ArchiveSource{&file, {}}, folder, maximumBytes);
}

void ExtractZip(const platform::File& file, const std::filesystem::path& folder, std::int64_t maximumBytes) {
    extract(ArchiveSource{&file, {}}, folder, maximumBytes);
}

} // namespace VelmoraBundle
