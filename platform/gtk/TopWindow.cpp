#include "platform/gtk/TopWindow.h"

#include <algorithm>

#include "platform/Guard.h"

namespace VelmoraBundle::gtk {

namespace {
// GTK reports no end of an interactive resize; Resized follows once the size stayed put this long.
constexpr guint resizeSettleMilliseconds = 250;
} // namespace

TopWindow::TopWindow() : GtkToplevel(DesignWidth, DesignHeight) {
    // Centred on the primary monitor until the view restores a saved position.
    const auto monitors = MonitorWorkAreas();
    if (!monitors.empty()) {
        const auto& area = monitors.front();
        left = std::max(area.Left, area.Left + (area.Width - width) / 2);
        top = std::max(area.Top, area.Top + (area.Height - height) / 2);
    }
    gtk_window_move(GTK_WINDOW(widget), left, top);

    g_signal_connect(widget, "configure-event", G_CALLBACK(&TopWindow::onConfigureEvent), this);
    g_signal_connect(content, "size-allocate", G_CALLBACK(&TopWindow::onContentAllocated), this);
}

TopWindow::~TopWindow() {
    if (resizeSettle != 0) {
        g_source_remove(resizeSettle);
    }
    g_signal_handlers_disconnect_by_data(content, this);
    g_signal_handlers_disconnect_by_data(widget, this);
}

void TopWindow::SetPosition(int newLeft, int newTop) {
    left = newLeft;
    top = newTop;
    gtk_window_move(GTK_WINDOW(widget), left, top);
}

void TopWindow::SetSize(int newWidth, int newHeight) {
    newWidth = std::max(1, newWidth);
    newHeight = std::max(1, newHeight);
    const bool resized = newWidth != width || newHeight != height;
    width = newWidth;
    height = newHeight;
    gtk_window_resize(GTK_WINDOW(widget), width, height);
    // Controls placed before the window system confirms the size measure their locked edges
    // from this size, not from the one before.
    layout->Resize(width, height);
    // A size set in code (a remembered one, say) is a resize too: what follows the window's size
    // in Resized must follow it as well. The configure event that comes back sees no change.
    if (resized) {
        scheduleResized();
    }
}

gboolean TopWindow::onConfigureEvent(GtkWidget*, GdkEventConfigure*, gpointer data) {
    auto* self = static_cast<TopWindow*>(data);
    if (self->Closed()) {
        return FALSE; // a closed window tells nobody anything any more
    }
    int newLeft = 0, newTop = 0, newWidth = 0, newHeight = 0;
    gtk_window_get_position(GTK_WINDOW(self->widget), &newLeft, &newTop);
    gtk_window_get_size(GTK_WINDOW(self->widget), &newWidth, &newHeight);
    const bool moved = newLeft != self->left || newTop != self->top;
    // The first placement by the window system counts as a resize, as it does on other systems,
    // so that handlers of Resized lay out the window once before the user touches it.
    const bool resized = !self->placed || newWidth != self->width || newHeight != self->height;
    self->placed = true;
    self->left = newLeft;
    self->top = newTop;
    self->width = newWidth;
    self->height = newHeight;
    if (resized) {
        // The controls follow their locks now: the handlers of Resizing read their new bounds,
        // and new size requests made before the allocation are honoured by it (made during the
        // allocation, GTK would leave them unapplied).
        self->layout->Resize(newWidth, newHeight);
    }
    if (moved && self->events) {
        platform::RunGuarded([self] { self->events->onWindowMoved(); });
    }
    if (resized) {
        if (self->events) {
            platform::RunGuarded([self] { self->events->onWindowResizing(); });
        }
        self->scheduleResized();
    }
    return FALSE;
}

void TopWindow::onContentAllocated(GtkWidget*, GdkRectangle* allocation, gpointer data) {
    static_cast<TopWindow*>(data)->layout->Resize(allocation->width, allocation->height);
}

void TopWindow::scheduleResized() {
    if (resizeSettle != 0) {
        g_source_remove(resizeSettle);
    }
    resizeSettle = g_timeout_add(resizeSettleMilliseconds, &TopWindow::onResizeSettled, this);
}

gboolean TopWindow::onResizeSettled(gpointer data) {
    auto* self = static_cast<TopWindow*>(data);
    self->resizeSettle = 0;
    if (self->events && !self->Closed()) {
        platform::RunGuarded([self] { self->events->onWindowResized(); });
    }
    return G_SOURCE_REMOVE;
}

} // namespace VelmoraBundle::gtk
