// The command line's form of a path on Windows: its short (8.3) form, which needs no quoting
// on volumes that keep short names.
#include "platform/ShellPath.h"

#include <windows.h>

#include "WideText.h"

namespace VelmoraBundle::platform {

std::string ShellPath(std::string_view path) {
    const std::wstring wide = win32::Widen(path);
    std::wstring shortForm(MAX_PATH, L'\0');
    DWORD size = ::GetShortPathNameW(wide.c_str(), shortForm.data(), static_cast<DWORD>(shortForm.size()));
    if (size >= shortForm.size()) {
        // Too long for the first buffer: size is what the whole form needs.
        shortForm.resize(size);
        size = ::GetShortPathNameW(wide.c_str(), shortForm.data(), static_cast<DWORD>(shortForm.size()));
    }
    // An item the system cannot name shortly (gone, or changed between the calls) keeps its own path.
    if (size == 0 || size >= shortForm.size()) {
        shortForm = wide;
    } else {
        shortForm.resize(size);
    }
    std::string text = win32::Narrow(shortForm);
    // The command shell's own list of characters that need quotes, less the "~" that every short
    // name holds and that a command line takes as it is.
    if (text.empty() || text.find_first_of(" \t&()[]{}^=;!'+,`%") != std::string::npos) {
        return '"' + text + '"';
    }
    return text;
}

} // namespace VelmoraBundle::platform
