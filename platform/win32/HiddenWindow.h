#pragma once
// Windows that are never shown and only take messages: for posted actions, the notification
// area's callbacks, a scanner's results.
#include <string>

#include "WindowsApi.h"

namespace VelmoraBundle::win32 {

enum class HiddenWindowKind {
    // A top-level window: it hears broadcasts (the session's end, a new taskbar) and may own a menu.
    TopLevel,
    // A message-only window: it hears only what is sent or posted to it.
    MessageOnly,
};

// A window of the class className (registered for procedure on first use), made with owner as its
// creation parameter. Throws std::runtime_error, "<what> cannot be made: …", when it cannot be made.
HWND MakeHiddenWindow(const wchar_t* className, WNDPROC procedure, void* owner, HiddenWindowKind kind,
                      const std::string& what);

} // namespace VelmoraBundle::win32
