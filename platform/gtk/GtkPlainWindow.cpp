#include "platform/gtk/GtkPlainWindow.h"

namespace VelmoraBundle::gtk {

namespace {
constexpr int initialSize = 200;
}

GtkPlainWindow::GtkPlainWindow()
    : GtkToplevel(initialSize, initialSize), width(initialSize), height(initialSize) {
    gtk_window_set_decorated(GTK_WINDOW(widget), FALSE);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(widget), TRUE);
    g_signal_connect(widget, "configure-event", G_CALLBACK(&GtkPlainWindow::onConfigure), this);
}

GtkPlainWindow::~GtkPlainWindow() {
    g_signal_handlers_disconnect_by_data(widget, this);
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

int GtkPlainWindow::Left() const {
    int left = 0, top = 0;
    gtk_window_get_position(GTK_WINDOW(widget), &left, &top);
    return left;
}

int GtkPlainWindow::Top() const {
    int left = 0, top = 0;
    gtk_window_get_position(GTK_WINDOW(widget), &left, &top);
    return top;
}

void GtkPlainWindow::SetPosition(int left, int top) {
    gtk_window_move(GTK_WINDOW(widget), left, top);
}

void GtkPlainWindow::SetSize(int newWidth, int newHeight) {
    // Known at once, before the window system confirms it, so that placement can use it.
    width = newWidth;
    height = newHeight;
    gtk_window_set_default_size(GTK_WINDOW(widget), newWidth, newHeight);
    gtk_window_resize(GTK_WINDOW(widget), newWidth, newHeight);
    layout->Resize(newWidth, newHeight);
}

} // namespace VelmoraBundle::gtk
