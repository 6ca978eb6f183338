#pragma once
// What every top-level window of this backend shares: a GtkWindow whose content area is a child
// layout (controls at window coordinates, following the edges they are locked to), the close
// protocol, showing and hiding, the window states, title and modified flag, and what the display
// says of placing it. The main window and the borderless plain window add their geometry.
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Window.h"
#include "platform/gtk/ChildLayout.h"

namespace VelmoraBundle::gtk {

class GtkToplevel : public platform::Window {
public:
    ~GtkToplevel() override;
    GtkToplevel(const GtkToplevel&) = delete;
    GtkToplevel& operator=(const GtkToplevel&) = delete;

    void SetEvents(platform::WindowEvents* events) override { this->events = events; }
    void Show(platform::Window* parent = nullptr) override;
    void Hide() override;
    bool Visible() const override;
    void Close() override;
    void Minimize() override;
    void Maximize() override;
    void Restore() override;

    std::string Title() const override;
    void SetTitle(const std::string& title) override;
    bool Modified() const override { return modified; }
    void SetModified(bool modified) override { this->modified = modified; }

    bool Placeable() const override;
    std::vector<platform::DesktopArea> MonitorWorkAreas() const override;

    GtkWindow* Handle() const { return GTK_WINDOW(widget); }
    ChildLayout& Layout() { return *layout; }

protected:
    // A hidden window of this size whose content area is shown.
    GtkToplevel(int width, int height);

    // The close protocol ran to its end: the window is gone for good and tells nothing any more.
    bool Closed() const { return closed; }

    GtkWidget* widget = nullptr;  // the GtkWindow; our reference keeps it until the destructor
    GtkWidget* content = nullptr; // the GtkLayout inside it
    std::unique_ptr<ChildLayout> layout;
    platform::WindowEvents* events = nullptr;

private:
    static gboolean onDeleteEvent(GtkWidget*, GdkEvent*, gpointer self);
    // CancelClosing, then (unless refused) Closing and the window hides: true when it closed.
    bool closeRequested();

    bool modified = false;
    bool closed = false;
};

} // namespace VelmoraBundle::gtk
