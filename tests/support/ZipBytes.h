#pragma once
// The bytes of a small ZIP archive made with libarchive, for tests of what unpacks downloads.
#include <archive.h>
#include <archive_entry.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace VelmoraBundle::test {

// A ZIP archive of the given files (path inside the archive to content).
inline std::string ZipBytes(const std::map<std::string, std::string>& files) {
    std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(), archive_write_free);
    std::string bytes(64 * 1024 + 1024 * files.size(), '\0');
    for (const auto& [path, content] : files) {
        bytes.resize(bytes.size() + content.size() * 2);
    }
    std::size_t used = 0;
    if (!writer || archive_write_set_format_zip(writer.get()) != ARCHIVE_OK ||
        archive_write_open_memory(writer.get(), bytes.data(), bytes.size(), &used) != ARCHIVE_OK) {
        throw std::runtime_error("Unable to start a ZIP archive.");
    }
    for (const auto& [path, content] : files) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                            archive_entry_free);
        archive_entry_set_pathname(entry.get(), path.c_str());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(content.size()));
        if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK ||
            archive_write_data(writer.get(), content.data(), content.size()) !=
                static_cast<la_ssize_t>(content.size())) {
            throw std::runtime_error("Unable to add " + path + " to a ZIP archive.");
        }
    }
    if (archive_write_close(writer.get()) != ARCHIVE_OK) {
        throw std::runtime_error("Unable to finish a ZIP archive.");
    }
    bytes.resize(used);
    return bytes;
}

} // namespace VelmoraBundle::test
