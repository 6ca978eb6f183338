#pragma once
// Files that the page saves: their content arrives as Base64 text.
#include <filesystem>
#include <string_view>

namespace VelmoraBundle {

// Decodes the Base64 text and writes the bytes as the whole file. Text that is not Base64
// raises IOError (EINVAL) before the file is touched; a failed write raises WriteWhole's IOError.
void WriteBase64File(const std::filesystem::path& file, std::string_view text);

} // namespace VelmoraBundle
