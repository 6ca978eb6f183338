#pragma once
// A top-level GTK window as the host view needs it. Its content area is a GtkLayout in which
// controls sit at window coordinates and follow the edges they are locked to.
#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "platform/Window.h"
#include "platform/gtk/ChildLayout.h"

namespace VelmoraBundle::gtk {

class TopWindow final : public platform::Window {
public:
    // The design size until the view restores a saved one.
    static constexpr int DesignWidth = 1024;
    static constexpr int DesignHeight = 768;

    TopWindow();
    ~TopWindow() override;
    TopWindow(const TopWindow&) = delete;
    TopWindow& operator=(const TopWindow&) = delete;

    void SetEvents(platform::WindowEvents* events) override { this->events = events; }
    void Show(platform::Window* parent = nullptr) override;
    void Hide() override;
    bool Visible() const override;
    void Close() override;
    void Minimize() override;
    void Maximize() override;
    void Restore() override;

    int Left() const override { return left; }
    int Top() const override { return top; }
    int Width() const override { return width; }
    int Height() const override { return height; }
    void SetPosition(int left, int top) override;
    void SetSize(int width, int height) override;

    std::string Title() const override { return title; }
    void SetTitle(const std::string& title) override;
    bool Modified() const override { return modified; }
    void SetModified(bool modified) override { this->modified = modified; }
    bool Placeable() const override;
    std::vector<platform::DesktopArea> MonitorWorkAreas() const override;

    GtkWindow* Handle() const { return GTK_WINDOW(widget); }
    ChildLayout& Layout() { return *layout; }

private:
    static gboolean onDeleteEvent(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean onConfigureEvent(GtkWidget*, GdkEventConfigure* event, gpointer self);
    static void onContentAllocated(GtkWidget*, GdkRectangle* allocation, gpointer self);
    static gboolean onResizeSettled(gpointer self);

    // The close protocol: true when the window closed.
    bool closeRequested();
    void scheduleResized();

    GtkWidget* widget = nullptr;  // the GtkWindow, owned by GTK's toplevel list until destroyed
    GtkWidget* content = nullptr; // the GtkLayout inside it
    std::unique_ptr<ChildLayout> layout;
    platform::WindowEvents* events = nullptr;

    // What the window was last told or last reported; GTK answers position and size queries of
    // a hidden or not yet configured window with guesses.
    int left = 0;
    int top = 0;
    int width = DesignWidth;
    int height = DesignHeight;
    std::string title;
    bool modified = false;
    bool closed = false;
    bool placed = false;    // the window system has told its size at least once
    guint resizeSettle = 0; // the timeout that raises Resized once resizing stops
};

} // namespace VelmoraBundle::gtk
