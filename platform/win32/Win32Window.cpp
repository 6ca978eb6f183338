/*
 * Runs a top-level window on plain Win32 calls. The window procedure finds the object through a
 * pointer kept in the window's user data and passes it the messages; the object acts back on the
 * system through its handle. Parts register themselves, are painted through one off-screen bitmap,
 * and hear of a size change at once, while the event receiver hears of it later by a posted
 * message. Closing sets the handle to null, and public calls that need a window then do nothing or
 * report zeros.
 */
#include "Win32Window.h"

#include <gdiplus.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "WideText.h"
#include "Win32Error.h"
#include "Win32Monitors.h"
#include "platform/Guard.h"

namespace VelmoraBundle::win32 {

namespace {

constexpr const wchar_t* windowClass = L"VelmoraBundle.Window";
// Moves and resizes are told from the message loop, as other window systems tell them: a call
// of SetSize or SetPosition returns before its handler runs (a window being built may be
// resized before its controls exist).
constexpr UINT movedMessage = WM_APP + 10;
constexpr UINT resizedMessage = WM_APP + 11;

// Rounds to the nearest pixel: 101 at a scale of 1.5 is 151.5 and becomes 152.
int toDevice(double value, double scale) {
    return static_cast<int>(std::lround(value * scale));
}

// Undoes toDevice for whole numbers while the scale is at least 1: 152 / 1.5 is 101.33, which
// gives 101 again. The other way round may shift by a pixel: 151 gives 101, which goes back to
// 152.
int fromDevice(double value, double scale) {
    return static_cast<int>(std::lround(value / scale));
}

void registerClass() {
    // The static's initializer runs once per process, so later windows reuse the class. A failed
    // registration is not reported here; it shows when CreateWindowExW finds no such class and the
    // constructor throws.
    static const bool registered = [] {
        WNDCLASSEXW type{};
        type.cbSize = sizeof type;
        type.style = CS_HREDRAW | CS_VREDRAW;
        type.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            return Win32Window::onMessageFor(window, message, wParam, lParam);
        };
        type.hInstance = ::GetModuleHandleW(nullptr);
        type.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
        // The program's icon (resource 1), when it has one.
        type.hIcon = ::LoadIconW(type.hInstance, MAKEINTRESOURCEW(1));
        type.hIconSm = static_cast<HICON>(::LoadImageW(type.hInstance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                       ::GetSystemMetrics(SM_CXSMICON),
                                                       ::GetSystemMetrics(SM_CYSMICON), 0));
        type.lpszClassName = windowClass;
        return ::RegisterClassExW(&type) != 0;
    }();
    (void)registered;
}

} // namespace

double SystemScale() {
    return ::GetDpiForSystem() / 96.0;
}

Win32Window::Win32Window(Kind kind) : kind(kind) {
    registerClass();
    // `this` travels as the creation parameter, which onMessageFor stores at WM_NCCREATE. The
    // member `window` stays null until the call returns, so messages sent during creation get the
    // default handling.
    window = ::CreateWindowExW(kind == Kind::Plain ? WS_EX_TOOLWINDOW : 0, windowClass, L"", style(),
                               CW_USEDEFAULT, CW_USEDEFAULT, 640, 480, nullptr, nullptr,
                               ::GetModuleHandleW(nullptr), this);
    if (!window) {
        throw std::runtime_error("The window cannot be made: " + ErrorText(::GetLastError()));
    }
    // The WM_SIZE of the creation never reached onSized, so the first layout size is taken here.
    // Without it the first resize would count the whole content as growth.
    laidWidth = Width();
    laidHeight = Height();
}

Win32Window::~Win32Window() {
    // The user data is cleared before the window is destroyed, so the messages of the destruction
    // do not reach an object that is being torn down. After Close the handle is null and nothing
    // is left to do.
    if (window) {
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        ::DestroyWindow(window);
    }
}

// Derived from kind and design at each call; SetSize and the size limits use the same value, so
// their frame sums match the window's real border.
DWORD Win32Window::style() const {
    if (kind == Kind::Plain) {
        return WS_POPUP | WS_CLIPCHILDREN | (design.Resizable ? WS_THICKFRAME : 0);
    }
    DWORD result = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    if (!design.Resizable) {
        result &= ~(WS_THICKFRAME | WS_MAXIMIZEBOX);
    }
    return result;
}

void Win32Window::Show(platform::Window* parent) {
    if (!window) {
        return;
    }
    // A null parent, one of another window type or a closed one leaves the owner as it was. For a
    // top-level window this slot sets the owner, above which the system keeps the window.
    if (auto* owner = dynamic_cast<Win32Window*>(parent); owner && owner->Handle()) {
        ::SetWindowLongPtrW(window, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner->Handle()));
    }
    ::ShowWindow(window, ::IsIconic(window) ? SW_RESTORE : SW_SHOW);
    ::SetForegroundWindow(window);
}

void Win32Window::Hide() {
    if (window) {
        ::ShowWindow(window, SW_HIDE);
    }
}

bool Win32Window::Visible() const {
    return window && ::IsWindowVisible(window);
}

void Win32Window::Close() {
    if (!window || closing) {
        return;
    }
    // A true answer keeps the window open. `closing` is not set yet, so a later Close asks again.
    if (events && events->onWindowCancelClosing(false)) {
        return;
    }
    // Set before the handler runs: a Close called from within onWindowClosing returns at once.
    closing = true;
    if (events) {
        events->onWindowClosing();
    }
    // The handle is dropped before the destruction, so messages sent by DestroyWindow pass the
    // object by and the destructor does not destroy the window a second time.
    HWND closed = window;
    window = nullptr;
    ::SetWindowLongPtrW(closed, GWLP_USERDATA, 0);
    ::DestroyWindow(closed);
}

void Win32Window::Minimize() {
    if (window) {
        ::ShowWindow(window, SW_MINIMIZE);
    }
}

void Win32Window::Maximize() {
    if (window) {
        ::ShowWindow(window, SW_MAXIMIZE);
    }
}

void Win32Window::Restore() {
    if (window) {
        ::ShowWindow(window, SW_RESTORE);
    }
}

int Win32Window::Left() const {
    RECT frame{};
    if (window) {
        ::GetWindowRect(window, &frame);
    }
    return fromDevice(frame.left, SystemScale());
}

int Win32Window::Top() const {
    RECT frame{};
    if (window) {
        ::GetWindowRect(window, &frame);
    }
    return fromDevice(frame.top, SystemScale());
}

// A client rectangle starts at 0,0, so its right edge is the width. The empty rectangle stands
// when the window is closed, giving 0.
int Win32Window::Width() const {
    RECT client{};
    if (window) {
        ::GetClientRect(window, &client);
    }
    return fromDevice(client.right, Scale());
}

int Win32Window::Height() const {
    RECT client{};
    if (window) {
        ::GetClientRect(window, &client);
    }
    return fromDevice(client.bottom, Scale());
}

void Win32Window::SetPosition(int left, int top) {
    if (window) {
        const double scale = SystemScale();
        ::SetWindowPos(window, nullptr, toDevice(left, scale), toDevice(top, scale), 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void Win32Window::SetSize(int width, int height) {
    if (!window) {
        return;
    }
    // The size asked for is the content's, but SetWindowPos takes the outer one. At 1.5, 640 x 480
    // becomes 960 x 720 device pixels; the adjustment then moves the edges outward, left and top
    // below zero, so the outer size is the difference of the edges.
    const double scale = Scale();
    RECT frame{0, 0, toDevice(width, scale), toDevice(height, scale)};
    ::AdjustWindowRectExForDpi(&frame, style(), FALSE,
                               static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_EXSTYLE)),
                               ::GetDpiForWindow(window));
    ::SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Window::SetTitle(const std::string& title) {
    // Kept without the asterisk, so Title() returns what was set whatever the modified state.
    this->title = title;
    titleShow();
}

void Win32Window::SetModified(bool modified) {
    this->modified = modified;
    titleShow();
}

// Windows has no mark of its own for unsaved changes; the title bar carries the usual asterisk.
void Win32Window::titleShow() {
    if (window) {
        ::SetWindowTextW(window, Widen((modified ? "*" : "") + title).c_str());
    }
}

std::vector<platform::DesktopArea> Win32Window::MonitorWorkAreas() const {
    std::vector<platform::DesktopArea> areas;
    const double scale = SystemScale();
    for (const MonitorArea& monitor : Monitors()) {
        const RECT& work = monitor.Work;
        // Converted with the system's scale, as SetPosition does, so a corner from here can be
        // passed to it. At 1.25, a work area of 2560 x 1400 is told as 2048 x 1120.
        areas.push_back({fromDevice(work.left, scale), fromDevice(work.top, scale),
                         fromDevice(work.right - work.left, scale),
                         fromDevice(work.bottom - work.top, scale)});
    }
    return areas;
}

void Win32Window::SetDesign(const platform::WindowDesign& design) {
    this->design = design;
    if (window) {
        // Read before the style changes, since a different border takes its room from the content.
        // style() never holds WS_VISIBLE, so the bit is added back for a shown window.
        const int width = Width();
        const int height = Height();
        ::SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(style() | (Visible() ? WS_VISIBLE : 0)));
        // The frame may have changed: the content keeps its size.
        ::SetWindowPos(window, nullptr, 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        SetSize(width, height);
        ::InvalidateRect(window, nullptr, FALSE);
    }
}

double Win32Window::Scale() const {
    // No window, or a DPI of 0 for an invalid handle, falls back to the system's scale, so callers
    // can divide by the result. A DPI of 144 gives 1.5.
    const UINT dpi = window ? ::GetDpiForWindow(window) : 0;
    return dpi ? dpi / 96.0 : SystemScale();
}

void Win32Window::partAdd(WindowPart* part) {
    // The list holds plain pointers and owns nothing: a part must be removed before it is
    // destroyed. Later parts are painted over earlier ones.
    parts.push_back(part);
}

void Win32Window::partRemove(WindowPart* part) {
    parts.erase(std::remove(parts.begin(), parts.end(), part), parts.end());
    if (window) {
        ::InvalidateRect(window, nullptr, FALSE);
    }
}

void Win32Window::partInvalidate(double left, double top, double width, double height) {
    if (!window) {
        return;
    }
    const double scale = Scale();
    // Rounded outward so that partly covered pixels are repainted too: at 1.25, a part from 1 to 2
    // spans 1.25 to 2.5 and invalidates pixels 1 to 3.
    const RECT area{static_cast<LONG>(std::floor(left * scale)), static_cast<LONG>(std::floor(top * scale)),
                    static_cast<LONG>(std::ceil((left + width) * scale)),
                    static_cast<LONG>(std::ceil((top + height) * scale))};
    ::InvalidateRect(window, &area, FALSE);
}

void Win32Window::onPaint() {
    PAINTSTRUCT paint;
    HDC screen = ::BeginPaint(window, &paint);
    RECT client;
    ::GetClientRect(window, &client);
    // A zero width or height would yield a one-pixel monochrome bitmap, hence the minimum of 1.
    const int width = std::max<int>(client.right, 1);
    const int height = std::max<int>(client.bottom, 1);
    // Drawn off screen first: the parts overlap, and the window must not flicker through them.
    HDC memory = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
    // The old bitmap is put back before the cleanup, because a bitmap still selected into a device
    // context cannot be deleted.
    HGDIOBJ previous = ::SelectObject(memory, bitmap);
    {
        // Lives in a block of its own, so that GDI+ has finished with the memory context before it
        // is copied to the screen.
        Gdiplus::Graphics graphics(memory);
        const platform::Color background = design.Background.value_or(
            platform::Color{GetRValue(::GetSysColor(COLOR_WINDOW)), GetGValue(::GetSysColor(COLOR_WINDOW)),
                            GetBValue(::GetSysColor(COLOR_WINDOW))});
        graphics.Clear(Gdiplus::Color(255, background.Red, background.Green, background.Blue));
        graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBilinear);
        graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
        graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
        graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
        const auto scale = static_cast<Gdiplus::REAL>(Scale());
        graphics.ScaleTransform(scale, scale);
        // Walks a copy, so a part that adds or removes parts while painting does not invalidate
        // the iteration.
        for (WindowPart* part : std::vector<WindowPart*>(parts)) {
            platform::RunGuarded([&] { part->partPaint(graphics); });
        }
    }
    ::BitBlt(screen, 0, 0, width, height, memory, 0, 0, SRCCOPY);
    ::SelectObject(memory, previous);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::EndPaint(window, &paint);
}

void Win32Window::onSized() {
    const int width = Width();
    const int height = Height();
    // A minimized window has no content area to lay out for. Keeping the old laid size means that
    // restoring to the same size counts as no growth.
    if (::IsIconic(window) || (width == laidWidth && height == laidHeight)) {
        return;
    }
    const int grownWidth = width - laidWidth;
    const int grownHeight = height - laidHeight;
    // Updated before the parts are told, so a size change they cause is measured from the new
    // size. Going from 640 to 800 tells them 160 once.
    laidWidth = width;
    laidHeight = height;
    for (WindowPart* part : std::vector<WindowPart*>(parts)) {
        part->partParentResized(grownWidth, grownHeight);
    }
    ::InvalidateRect(window, nullptr, FALSE);
    // One message waits at a time, so a run of size changes reaches the event receiver as a single
    // call. If posting fails the flag stays false and the next change tries again.
    if (!resizedPending) {
        resizedPending = ::PostMessageW(window, resizedMessage, 0, 0) != FALSE;
    }
}

LRESULT Win32Window::onMessageFor(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32Window*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // Holds before WM_NCCREATE has stored the pointer, until the constructor has its handle, and
    // after Close.
    if (!self || !self->window) {
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    LRESULT result = 0;
    // A C++ exception must not unwind through the system code that called this procedure, hence
    // the guard. The answer stays 0 if the handler sets none.
    platform::RunGuarded([&] { result = self->onWindowMessage(message, wParam, lParam); });
    return result;
}

LRESULT Win32Window::onWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND:
        // Tells the system that the background is done: onPaint fills the whole area itself, and
        // erasing first would flicker.
        return 1;
    case WM_PAINT:
        onPaint();
        return 0;
    case WM_CLOSE:
        // Replaces the default handling, which would destroy the window without asking the event
        // receiver.
        Close();
        return 0;
    case WM_SIZE:
        onSized();
        return 0;
    case WM_SIZING:
        if (events) {
            events->onWindowResizing();
        }
        break;
    case WM_MOVE:
        if (!movedPending) {
            movedPending = ::PostMessageW(window, movedMessage, 0, 0) != FALSE;
        }
        return 0;
    case movedMessage:
        // Cleared before the handler, so a move made inside it posts a message again.
        movedPending = false;
        if (events) {
            events->onWindowMoved();
        }
        return 0;
    case resizedMessage:
        resizedPending = false;
        if (events) {
            events->onWindowResized();
        }
        return 0;
    case WM_GETMINMAXINFO: {
        if (!window) {
            break;
        }
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        const double scale = Scale();
        const DWORD extended = static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_EXSTYLE));
        // The design limits the content, while the system limits the outer frame, so both sizes
        // are widened by the border before they are handed over.
        RECT smallest{0, 0, toDevice(design.MinimumWidth, scale), toDevice(design.MinimumHeight, scale)};
        RECT largest{0, 0, toDevice(design.MaximumWidth, scale), toDevice(design.MaximumHeight, scale)};
        ::AdjustWindowRectExForDpi(&smallest, style(), FALSE, extended, ::GetDpiForWindow(window));
        ::AdjustWindowRectExForDpi(&largest, style(), FALSE, extended, ::GetDpiForWindow(window));
        limits->ptMinTrackSize = {smallest.right - smallest.left, smallest.bottom - smallest.top};
        limits->ptMaxTrackSize = {largest.right - largest.left, largest.bottom - largest.top};
        return 0;
    }
    case WM_DPICHANGED: {
        // The system proposes the frame for the new monitor; the content keeps its design size.
        const auto* proposed = reinterpret_cast<const RECT*>(lParam);
        ::SetWindowPos(window, nullptr, proposed->left, proposed->top, proposed->right - proposed->left,
                       proposed->bottom - proposed->top, SWP_NOZORDER | SWP_NOACTIVATE);
        // Content that goes from 640 device pixels at 1.0 to 960 at 1.5 is still 640 wide by
        // Width(), so onSized sees no growth; partPlace is what moves the parts.
        for (WindowPart* part : std::vector<WindowPart*>(parts)) {
            part->partPlace();
        }
        ::InvalidateRect(window, nullptr, FALSE);
        return 0;
    }
    default:
        break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

} // namespace VelmoraBundle::win32
