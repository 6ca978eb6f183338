#pragma once
// A top-level desktop window, as the host view needs it.
#include <string>
#include <vector>

namespace VelmoraBundle::platform {

// A rectangle of the desktop, in its coordinates (pixels).
struct DesktopArea {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};

// Events of a window, raised on the user-interface thread.
class WindowEvents {
public:
    virtual ~WindowEvents() = default;
    virtual void onWindowMoved() {}
    virtual void onWindowResized() {}
    virtual void onWindowResizing() {}
    // The window is asked to close; true refuses. appQuitting: the whole application is quitting.
    virtual bool onWindowCancelClosing(bool /*appQuitting*/) { return false; }
    virtual void onWindowClosing() {}
};

class Window {
public:
    virtual ~Window() = default;

    virtual void SetEvents(WindowEvents* events) = 0;

    // Shows the window (in front); parent may be null.
    virtual void Show(Window* parent = nullptr) = 0;
    virtual void Hide() = 0;
    virtual bool Visible() const = 0;
    // Asks the window to close: CancelClosing, then (unless refused) Closing, then the window is gone.
    virtual void Close() = 0;
    virtual void Minimize() = 0;
    virtual void Maximize() = 0;
    virtual void Restore() = 0;

    virtual int Left() const = 0;
    virtual int Top() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual void SetPosition(int left, int top) = 0;
    virtual void SetSize(int width, int height) = 0;

    virtual std::string Title() const = 0;
    virtual void SetTitle(const std::string& title) = 0;

    // Whether the window system lets the program place the window and tells it where the window
    // is. Wayland does neither: there the compositor alone places windows.
    virtual bool Placeable() const { return true; }
    // The work areas (without panels) of the connected monitors, the primary monitor's first;
    // empty when the platform cannot tell.
    virtual std::vector<DesktopArea> MonitorWorkAreas() const { return {}; }

    // The per-window indicator of unsaved changes.
    virtual bool Modified() const = 0;
    virtual void SetModified(bool modified) = 0;
};

} // namespace VelmoraBundle::platform
