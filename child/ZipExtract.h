#pragma once
// Unpacking of downloaded ZIP archives.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/File.h"

namespace VelmoraBundle {

// The most that one update may unpack to, counting the bytes really written: a child
// application of a few hundred megabytes fits; a bomb (a small archive of gigabytes) does not.
constexpr std::int64_t MaximumUnpackedBytes = std::int64_t{2} << 30;

// Reads every entry of the archive with its data and raises IOError when it is not a ZIP archive,
// is damaged, holds an entry that would land outside the folder it is unpacked into (a ".."
// step, an absolute path, an entry below a symbolic link of the archive, a symbolic link that
// leads out), holds a device, pipe or socket, makes libarchive warn, or unpacks (by what its
// entries say or by what they really hold) to more than maximumBytes. The open file is read
// from its start; its position is left anywhere.
void CheckZip(const platform::File& file, std::int64_t maximumBytes = MaximumUnpackedBytes);
void CheckZip(std::string_view bytes, std::int64_t maximumBytes = MaximumUnpackedBytes);

// Checks the archive as CheckZip does and only then unpacks it into the folder, so an archive
// that fails the check writes nothing. Entries replace files of the same name and keep their
// executable bits. Every write error, short write and libarchive warning raises IOError, as does
// a total of bytes written beyond maximumBytes; what was written by then stays for the caller to
// remove (unpack into a folder of its own).
void ExtractZip(const std::filesystem::path& archive, const std::filesystem::path& folder,
                std::int64_t maximumBytes = MaximumUnpackedBytes);
// The same from an open file, read from its start: the bytes that were checked are the bytes
// that are unpacked, whatever happens to the file's name meanwhile.
void ExtractZip(const platform::File& file, const std::filesystem::path& folder,
                std::int64_t maximumBytes = MaximumUnpackedBytes);

} // namespace VelmoraBundle
