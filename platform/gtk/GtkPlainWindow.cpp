#include "platform/gtk/GtkPlainWindow.h"

#include "platform/Guard.h"
#include "platform/gtk/GtkWindowParts.h"

namespace VelmoraBundle::gtk {

namespace {
constexpr int initialSize = 200;
}

GtkPlainWindow::GtkPlainWindow() : width(initialSize), height(initialSize) {
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), TRUE);
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    content = gtk_layout_new(nullptr, nullptr);
    gtk_container_add(GTK_CONTAINER(window), content);
    gtk_widget_show(content);
    layout = std::make_unique<ChildLayout>(GTK_LAYOUT(content), width, height);
    g_signal_connect(window, "delete-event", G_CALLBACK(&GtkPlainWindow::onDelete), this);
    g_signal_connect(window, "configure-event", G_CALLBACK(&GtkPlainWindow::onConfigure), this);
}

GtkPlainWindow::~GtkPlainWindow() {
    if (window) {
        g_signal_handlers_disconnect_by_data(window, this);
        gtk_widget_destroy(window);
    }
}

void GtkPlainWindow::Show(platform::Window* parent) {
    if (closed) {
        return;
    }
    gtk_window_set_transient_for(GTK_WINDOW(window), parent ? NativeWindowOf(*parent) : nullptr);
    gtk_widget_show(window);
    gtk_window_present(GTK_WINDOW(window));
}

void GtkPlainWindow::Hide() {
    gtk_widget_hide(window);
}

bool GtkPlainWindow::Visible() const {
    return !closed && gtk_widget_get_visible(window);
}

bool GtkPlainWindow::closeAsked() {
    if (closed) {
        return true;
    }
    bool refused = false;
    if (events) {
        platform::RunGuarded([&] { refused = events->onWindowCancelClosing(false); });
    }
    if (refused) {
        return false;
    }
    if (events) {
        platform::RunGuarded([&] { events->onWindowClosing(); });
    }
    closed = true;
    gtk_widget_hide(window);
    return true;
}

void GtkPlainWindow::Close() {
    closeAsked();
}

gboolean GtkPlainWindow::onDelete(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<GtkPlainWindow*>(self)->closeAsked();
    // The widget lives as long as this object, so that its controls can leave it first.
    return TRUE;
}

// The controls follow the new size before GTK allocates it: size requests changed during the
// allocation itself would stay unapplied.
gboolean GtkPlainWindow::onConfigure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
    auto* self = static_cast<GtkPlainWindow*>(data);
    self->width = event->width;
    self->height = event->height;
    self->layout->Resize(event->width, event->height);
    return FALSE;
}

void GtkPlainWindow::Minimize() {
    gtk_window_iconify(GTK_WINDOW(window));
}

void GtkPlainWindow::Maximize() {
    gtk_window_maximize(GTK_WINDOW(window));
}

void GtkPlainWindow::Restore() {
    gtk_window_deiconify(GTK_WINDOW(window));
    gtk_window_unmaximize(GTK_WINDOW(window));
}

int GtkPlainWindow::Left() const {
    int left = 0, top = 0;
    gtk_window_get_position(GTK_WINDOW(window), &left, &top);
    return left;
}

int GtkPlainWindow::Top() const {
    int left = 0, top = 0;
    gtk_window_get_position(GTK_WINDOW(window), &left, &top);
    return top;
}

int GtkPlainWindow::Width() const {
    return width;
}

int GtkPlainWindow::Height() const {
    return height;
}

void GtkPlainWindow::SetPosition(int left, int top) {
    gtk_window_move(GTK_WINDOW(window), left, top);
}

void GtkPlainWindow::SetSize(int newWidth, int newHeight) {
    // Known at once, before the window system confirms it, so that placement can use it.
    width = newWidth;
    height = newHeight;
    gtk_window_set_default_size(GTK_WINDOW(window), newWidth, newHeight);
    gtk_window_resize(GTK_WINDOW(window), newWidth, newHeight);
    layout->Resize(newWidth, newHeight);
}

std::string GtkPlainWindow::Title() const {
    const char* title = gtk_window_get_title(GTK_WINDOW(window));
    return title ? title : "";
}

void GtkPlainWindow::SetTitle(const std::string& title) {
    gtk_window_set_title(GTK_WINDOW(window), title.c_str());
}

} // namespace VelmoraBundle::gtk
