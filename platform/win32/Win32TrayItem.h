#pragma once
// The notification-area icon (Shell_NotifyIconW). Its presses arrive at a hidden window of its
// own, which is also the owner that a pop-up menu needs; the icon is added again when the
// taskbar starts anew (Explorer restarted).
#include "WindowsApi.h"

#include <shellapi.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/TrayItem.h"

namespace VelmoraBundle::win32 {

class Win32TrayItem final : public platform::TrayItem {
public:
    Win32TrayItem();
    ~Win32TrayItem() override;
    Win32TrayItem(const Win32TrayItem&) = delete;
    Win32TrayItem& operator=(const Win32TrayItem&) = delete;

    void SetEvents(platform::TrayItemEvents* events) override { this->events = events; }
    void SetIcon(std::shared_ptr<const platform::Picture> picture) override;
    void SetTooltip(const std::string& text) override;
    // The menu is the program's own pop-up menu: the notification area shows none itself.
    void SetMenu(const std::vector<std::string>&) override {}
    bool Embedded() const override { return added; }

    // The press that a notification message stands for; 0 for one that means nothing here.
    static int PressCode(UINT mouseMessage);

private:
    static LRESULT CALLBACK onMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void iconShow();

    HWND window = nullptr;
    platform::TrayItemEvents* events = nullptr;
    NOTIFYICONDATAW data{};
    HICON icon = nullptr;
    bool added = false;
};

} // namespace VelmoraBundle::win32
