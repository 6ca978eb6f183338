#pragma once
// A top-level Win32 window: the main window with a title bar, or a plain box without one. It
// paints the parts of platform/Controls.h that have no window of their own (canvases, labels,
// rectangles) in creation order, and keeps every part's locked edges on resizes.
//
// Units: positions are desktop pixels divided by the system's scale (the primary monitor's DPI
// over 96), sizes are the window's own device-independent pixels (its monitor's DPI over 96),
// so a design size looks the same on every monitor.
#include "WindowsApi.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/Controls.h"
#include "platform/Window.h"

namespace Gdiplus {
class Graphics;
}

namespace VelmoraBundle::win32 {

class WindowPart {
public:
    virtual ~WindowPart() = default;
    // Draws the part, the graphics in the window's device-independent pixels.
    virtual void partPaint(Gdiplus::Graphics&) {}
    // The window's content grew by these amounts: locked edges keep their distances.
    virtual void partParentResized(int grownWidth, int grownHeight) = 0;
    // The window's scale changed (another monitor): a part with a window of its own moves.
    virtual void partPlace() {}
};

class Win32Window final : public platform::Window {
public:
    enum class Kind { Main, Plain };
    // Created hidden. Raises a runtime error when the window cannot be made.
    explicit Win32Window(Kind kind);
    ~Win32Window() override;
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    void SetEvents(platform::WindowEvents* events) override { this->events = events; }
    void Show(platform::Window* parent = nullptr) override;
    void Hide() override;
    bool Visible() const override;
    void Close() override;
    void Minimize() override;
    void Maximize() override;
    void Restore() override;
    int Left() const override;
    int Top() const override;
    int Width() const override;
    int Height() const override;
    void SetPosition(int left, int top) override;
    void SetSize(int width, int height) override;
    std::string Title() const override { return title; }
    void SetTitle(const std::string& title) override;
    std::vector<platform::DesktopArea> MonitorWorkAreas() const override;
    bool Modified() const override { return modified; }
    void SetModified(bool modified) override;

    // The window's handle; null once it is closed.
    HWND Handle() const { return window; }
    void SetDesign(const platform::WindowDesign& design);
    // The window's device pixels per device-independent pixel.
    double Scale() const;

    void partAdd(WindowPart* part);
    void partRemove(WindowPart* part);
    // Repaints the rectangle, in the window's device-independent pixels.
    void partInvalidate(double left, double top, double width, double height);

    // The window procedure of the class: hands each message to its window's object.
    static LRESULT onMessageFor(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    LRESULT onWindowMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void onPaint();
    void onSized();
    void titleShow();
    DWORD style() const;

    Kind kind;
    HWND window = nullptr;
    platform::WindowEvents* events = nullptr;
    platform::WindowDesign design;
    std::string title;
    bool modified = false;
    bool closing = false;
    bool movedPending = false;
    bool resizedPending = false;
    // The content size the parts were last laid out for.
    int laidWidth = 0;
    int laidHeight = 0;
    std::vector<WindowPart*> parts;
};

// The desktop's scale: the system's DPI over 96.
double SystemScale();

} // namespace VelmoraBundle::win32
