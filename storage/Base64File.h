#pragma once
// Files written from the page's Base64 text.
#include <filesystem>
#include <string_view>

namespace VelmoraBundle {

// Checks the whole text first, so that bad input never touches the file (IOError EINVAL with the
// reason), then creates the file or truncates it and writes the decoded bytes a piece at a time:
// the file's bytes are never all held at once. Other failures raise IOError with errno.
void WriteBase64File(const std::filesystem::path& file, std::string_view base64);

} // namespace VelmoraBundle
