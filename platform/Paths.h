#pragma once
// Paths travel as UTF-8 text; they become the system's native form (bytes on POSIX, UTF-16 on
// Windows) only here. A std::string given straight to std::filesystem::path is read in the
// narrow code page on Windows, which garbles every name beyond ASCII.
#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/Errors.h"

namespace VelmoraBundle::platform {

// IOError EILSEQ when the system cannot take the text as a name (not UTF-8 where names are UTF-16).
inline std::filesystem::path PathFromUtf8(std::string_view text) {
    try {
        return std::filesystem::path(
            std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
    } catch (const std::system_error&) {
        throw IOError(EILSEQ, "The path is not UTF-8 text.");
    }
}

inline std::string Utf8FromPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

} // namespace VelmoraBundle::platform
