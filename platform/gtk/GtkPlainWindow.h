#pragma once
// A borderless top-level window (no title bar, no buttons) whose content area is a child
// layout; the splash window is one.
#include <gtk/gtk.h>

#include <memory>
#include <optional>

#include "platform/Window.h"
#include "platform/gtk/ChildLayout.h"

namespace VelmoraBundle::gtk {

class GtkPlainWindow final : public platform::Window {
public:
    GtkPlainWindow();
    ~GtkPlainWindow() override;
    GtkPlainWindow(const GtkPlainWindow&) = delete;
    GtkPlainWindow& operator=(const GtkPlainWindow&) = delete;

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
    std::string Title() const override;
    void SetTitle(const std::string& title) override;
    bool Modified() const override { return modified; }
    void SetModified(bool value) override { modified = value; }

    ChildLayout& Layout() { return *layout; }
    GtkWindow* NativeWindow() const { return GTK_WINDOW(window); }

private:
    static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean onConfigure(GtkWidget*, GdkEventConfigure* event, gpointer self);
    // The close protocol: true when the window went.
    bool closeAsked();

    GtkWidget* window = nullptr; // owned by GTK's list of top-levels until destroyed
    GtkWidget* content = nullptr;
    std::unique_ptr<ChildLayout> layout;
    platform::WindowEvents* events = nullptr;
    bool modified = false;
    bool closed = false;
    int width = 0;
    int height = 0;
};

} // namespace VelmoraBundle::gtk
