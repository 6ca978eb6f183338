/*
 * Makes the Win32 objects behind the platform's control interface and answers questions about
 * screens and menus itself. Calls that take a window pass through windowOf, except the scanner's,
 * so a control is never built on a closed or foreign window. Screen areas come out in
 * device-independent pixels, and the pop-up menu blocks until the person has chosen or dismissed
 * it.
 */
#include "Win32Controls.h"

#include "WindowsApi.h"

#include <stdexcept>

#include "WideText.h"
#include "Win32BarcodeScanner.h"
#include "Win32ControlParts.h"
#include "Win32Monitors.h"
#include "Win32Picture.h"
#include "Win32TrayItem.h"
#include "Win32Window.h"

namespace VelmoraBundle::win32 {

namespace {

// Throws std::logic_error rather than returning null, so the callers can use the reference
// directly. A window whose handle is gone counts as closed.
Win32Window& windowOf(platform::Window& window) {
    auto* own = dynamic_cast<Win32Window*>(&window);
    if (!own || !own->Handle()) {
        throw std::logic_error("The control needs an open window of the Win32 platform.");
    }
    return *own;
}

platform::ScreenArea screenArea(int index, bool work) {
    const auto monitors = Monitors();
    if (monitors.empty()) {
        return {};
    }
    // A screen that is not there is the main one.
    const MonitorArea& monitor =
        monitors[index >= 0 && static_cast<std::size_t>(index) < monitors.size() ? index : 0];
    const RECT& area = work ? monitor.Work : monitor.Whole;
    const double scale = SystemScale();
    // One system-wide scale serves for every screen, and fractions are dropped: at 1.5, a 2560 by
    // 1440 screen gives 1706 by 960. Left and top are negative for a screen to the left of or
    // above the main one.
    return {static_cast<int>(area.left / scale), static_cast<int>(area.top / scale),
            static_cast<int>((area.right - area.left) / scale),
            static_cast<int>((area.bottom - area.top) / scale)};
}

} // namespace

Win32Controls::Win32Controls() {
    // GDI+ has to be running before a picture is loaded or a font or brush is made.
    GdiPlusStart();
}

std::unique_ptr<platform::Window> Win32Controls::CreatePlainWindow() {
    return std::make_unique<Win32Window>(Win32Window::Kind::Plain);
}

void Win32Controls::ApplyDesign(platform::Window& window, const platform::WindowDesign& design) {
    windowOf(window).SetDesign(design);
}

platform::ScreenArea Win32Controls::Screen(int index) {
    return screenArea(index, false);
}

platform::ScreenArea Win32Controls::WorkArea(int index) {
    return screenArea(index, true);
}

std::unique_ptr<platform::Canvas> Win32Controls::CreateCanvas(platform::Window& window) {
    return std::make_unique<Win32Canvas>(windowOf(window));
}

std::unique_ptr<platform::Label> Win32Controls::CreateLabel(platform::Window& window) {
    return std::make_unique<Win32Label>(windowOf(window));
}

std::unique_ptr<platform::ProgressBar> Win32Controls::CreateProgressBar(platform::Window& window) {
    return std::make_unique<Win32ProgressBar>(windowOf(window));
}

std::unique_ptr<platform::FilledRectangle> Win32Controls::CreateRectangle(platform::Window& window) {
    return std::make_unique<Win32Rectangle>(windowOf(window));
}

std::shared_ptr<const platform::Picture> Win32Controls::LoadPicture(const std::filesystem::path& file) {
    return LoadPictureFile(file);
}

std::optional<std::string> Win32Controls::PopUpMenu(const std::vector<std::string>& items) {
    if (items.empty()) {
        return std::nullopt;
    }
    HMENU menu = ::CreatePopupMenu();
    if (!menu) {
        return std::nullopt;
    }
    // Identifiers start at 1 because TrackPopupMenuEx returns 0 when nothing was chosen. The
    // second item has identifier 2 and is found again as items[1].
    for (std::size_t index = 0; index < items.size(); ++index) {
        ::AppendMenuW(menu, MF_STRING, index + 1, Widen(items[index]).c_str());
    }
    // A menu needs an owner in front, or it stays open when the person clicks elsewhere.
    HWND owner = ::CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                   ::GetModuleHandleW(nullptr), nullptr);
    POINT at{};
    ::GetCursorPos(&at);
    ::SetForegroundWindow(owner);
    // TPM_RETURNCMD makes the call wait and return the identifier instead of sending WM_COMMAND.
    // The bottom alignment opens the menu upwards from the pointer. The empty message posted
    // afterwards forces a switch back to the owner, without which the next menu could close as
    // soon as it opens.
    const UINT chosen = static_cast<UINT>(::TrackPopupMenuEx(
        menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON | TPM_BOTTOMALIGN, at.x, at.y, owner, nullptr));
    ::PostMessageW(owner, WM_NULL, 0, 0);
    ::DestroyMenu(menu);
    ::DestroyWindow(owner);
    if (chosen == 0 || chosen > items.size()) {
        return std::nullopt;
    }
    return items[chosen - 1];
}

std::unique_ptr<platform::TrayItem> Win32Controls::CreateTrayItem() {
    return std::make_unique<Win32TrayItem>();
}

// The parent is not needed: the scanner's file dialog takes the active window as its owner.
std::unique_ptr<platform::BarcodeScanner> Win32Controls::CreateBarcodeScanner(platform::Window*) {
    return std::make_unique<Win32BarcodeScanner>();
}

} // namespace VelmoraBundle::win32
