#pragma once
// Writes small ZIP archives for tests, with entries of any name, mode and kind.
#include <archive.h>
#include <archive_entry.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace VelmoraBundle::test {

struct ZipEntry {
    std::string Name;
    std::string Content;      // a file's bytes, or a symbolic link's target
    unsigned Mode = 0644;     // permission bits
    unsigned Type = AE_IFREG; // AE_IFREG, AE_IFDIR or AE_IFLNK
};

inline ZipEntry ZipFile(std::string name, std::string content, unsigned mode = 0644) {
    return {std::move(name), std::move(content), mode, AE_IFREG};
}
inline ZipEntry ZipFolder(std::string name) {
    return {std::move(name), "", 0755, AE_IFDIR};
}
inline ZipEntry ZipLink(std::string name, std::string target) {
    return {std::move(name), std::move(target), 0777, AE_IFLNK};
}

// The archive's bytes.
inline std::string ZipBytes(const std::vector<ZipEntry>& entries) {
    std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(), archive_write_free);
    archive_write_set_format_zip(writer.get());
    // Stored or deflated, an entry takes at most its bytes and its headers.
    std::size_t room = 64 * 1024;
    for (const ZipEntry& e : entries) {
        room += e.Content.size() + 2 * e.Name.size() + 1024;
    }
    std::vector<char> buffer(room);
    size_t used = 0;
    if (archive_write_open_memory(writer.get(), buffer.data(), buffer.size(), &used) != ARCHIVE_OK) {
        throw std::runtime_error("Unable to start the test archive.");
    }
    for (const ZipEntry& e : entries) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                            archive_entry_free);
        archive_entry_set_pathname(entry.get(), e.Name.c_str());
        archive_entry_set_filetype(entry.get(), e.Type);
        archive_entry_set_perm(entry.get(), e.Mode);
        archive_entry_set_mtime(entry.get(), 1700000000, 0);
        if (e.Type == AE_IFLNK) {
            archive_entry_set_symlink(entry.get(), e.Content.c_str());
            archive_entry_set_size(entry.get(), 0);
        } else {
            archive_entry_set_size(entry.get(),
                                   static_cast<la_int64_t>(e.Type == AE_IFREG ? e.Content.size() : 0));
        }
        if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK) {
            throw std::runtime_error(std::string("Unable to add ") + e.Name + ": " +
                                     archive_error_string(writer.get()));
        }
        if (e.Type == AE_IFREG && !e.Content.empty()) {
            archive_write_data(writer.get(), e.Content.data(), e.Content.size());
        }
    }
    archive_write_close(writer.get());
    return std::string(buffer.data(), used);
}

inline void WriteZip(const std::filesystem::path& file, const std::vector<ZipEntry>& entries) {
    std::ofstream(file, std::ios::binary) << ZipBytes(entries);
}

} // namespace VelmoraBundle::test
