#pragma once
// Unpacking of downloaded ZIP archives.
#include <filesystem>

namespace VelmoraBundle {

// Unpacks the ZIP archive into the folder. Every entry is read and checked before anything is
// written, so an archive that is not a ZIP archive, is damaged, or holds an entry that would
// land outside the folder (a ".." step, an absolute path, an entry below a symbolic link of
// the archive, a symbolic link that leads out) raises IOError and writes nothing. Entries
// replace files of the same name and keep their executable bits.
void ExtractZip(const std::filesystem::path& archive, const std::filesystem::path& folder);

} // namespace VelmoraBundle
