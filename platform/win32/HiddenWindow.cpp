/*
 * Registers a window class and creates an invisible window of it, either top-level or
 * message-only. The new window belongs to the caller, who destroys it.
 */
#include "HiddenWindow.h"

#include <stdexcept>

#include "Win32Error.h"

namespace VelmoraBundle::win32 {

// The procedure already receives messages before this returns; owner reaches it as lpCreateParams
// of the creation messages.
HWND MakeHiddenWindow(const wchar_t* className, WNDPROC procedure, void* owner, HiddenWindowKind kind,
                      const std::string& what) {
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = procedure;
    type.hInstance = ::GetModuleHandleW(nullptr);
    type.lpszClassName = className;
    // A second registration of the class fails harmlessly; the window then uses the first.
    ::RegisterClassExW(&type);
    // Without WS_VISIBLE neither kind appears, and HWND_MESSAGE as the parent is what makes a
    // window message-only.
    const bool topLevel = kind == HiddenWindowKind::TopLevel;
    HWND window =
        ::CreateWindowExW(topLevel ? WS_EX_TOOLWINDOW : 0, className, L"", topLevel ? WS_POPUP : 0, 0, 0, 0,
                          0, topLevel ? nullptr : HWND_MESSAGE, nullptr, type.hInstance, owner);
    if (!window) {
        throw std::runtime_error(what + " cannot be made: " + ErrorText(::GetLastError()));
    }
    return window;
}

} // namespace VelmoraBundle::win32
