/*
 * Each conversion calls the system function twice, first without a buffer to learn the length and
 * then to fill a string of that length.
 */
#pragma once
// UTF-8 to UTF-16 and back, as the Win32 "W" functions take text.
#include <windows.h>

#include <string>
#include <string_view>

namespace VelmoraBundle::win32 {

inline std::wstring Widen(std::string_view text) {
    // The system function treats a length of 0 as an error, so empty text returns early.
    if (text.empty()) {
        return {};
    }
    const int size =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

inline std::string Narrow(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    // The length is passed explicitly, so the view needs no terminating null and the size counts
    // none.
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size,
                          nullptr, nullptr);
    return narrow;
}

} // namespace VelmoraBundle::win32
