#include "Win32TrayItem.h"

#include <stdexcept>

#include "HiddenWindow.h"
#include "WideText.h"
#include "Win32Error.h"
#include "Win32Picture.h"
#include "platform/Guard.h"

namespace VelmoraBundle::win32 {

namespace {

constexpr UINT notifyMessage = WM_APP + 2;
constexpr const wchar_t* windowClass = L"VelmoraBundle.TrayItem";

UINT taskbarCreatedMessage() {
    static const UINT message = ::RegisterWindowMessageW(L"TaskbarCreated");
    return message;
}

} // namespace

int Win32TrayItem::PressCode(UINT mouseMessage) {
    switch (mouseMessage) {
    case WM_LBUTTONDBLCLK:
        return platform::TrayDoubleClick;
    case WM_RBUTTONUP:
        return platform::TrayRightButton;
    case WM_LBUTTONUP:
        // Some other press: the item's users ignore it.
        return 1;
    default:
        return 0;
    }
}

Win32TrayItem::Win32TrayItem() {
    // A top-level window, not a message-only one: those hear no broadcast of a new taskbar and
    // cannot own a menu.
    window = MakeHiddenWindow(windowClass, onMessage, this, HiddenWindowKind::TopLevel,
                              "The notification-area item");
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = 1;
    data.uFlags = NIF_MESSAGE | NIF_TIP | NIF_SHOWTIP;
    data.uCallbackMessage = notifyMessage;
    iconShow();
}

Win32TrayItem::~Win32TrayItem() {
    if (added) {
        ::Shell_NotifyIconW(NIM_DELETE, &data);
    }
    ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    ::DestroyWindow(window);
    if (icon) {
        ::DestroyIcon(icon);
    }
}

void Win32TrayItem::SetIcon(std::shared_ptr<const platform::Picture> picture) {
    const auto* shown = dynamic_cast<const Win32Picture*>(picture.get());
    HICON made = shown ? PictureIcon(*shown) : nullptr;
    data.hIcon = made;
    data.uFlags = made ? data.uFlags | NIF_ICON : data.uFlags & ~NIF_ICON;
    iconShow();
    if (icon) {
        ::DestroyIcon(icon);
    }
    icon = made;
}

void Win32TrayItem::SetTooltip(const std::string& text) {
    const std::wstring wide = Widen(text);
    // The tip's field is fixed in size: a longer text is cut.
    const std::size_t length = std::min(wide.size(), std::size(data.szTip) - 1);
    wide.copy(data.szTip, length);
    data.szTip[length] = L'\0';
    iconShow();
}

void Win32TrayItem::iconShow() {
    if (added) {
        added = ::Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
    }
    if (!added) {
        added = ::Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
    }
}

LRESULT CALLBACK Win32TrayItem::onMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32TrayItem*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self && message == notifyMessage) {
        const int code = PressCode(static_cast<UINT>(LOWORD(lParam)));
        if (code && self->events) {
            platform::RunGuarded([self, code] { self->events->onTrayItemPressed(code); });
        }
        return 0;
    }
    if (self && message == taskbarCreatedMessage()) {
        self->added = false;
        self->iconShow();
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

} // namespace VelmoraBundle::win32
