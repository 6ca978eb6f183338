#include "platform/gtk/TopWindow.h"

#include <algorithm>

#include "platform/Guard.h"

namespace VelmoraBundle::gtk {

namespace {
// GTK reports no end of an interactive resize; Resized follows once the size stayed put this long.
constexpr guint resizeSettleMilliseconds = 250;
} // namespace

TopWindow::TopWindow() {
    widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // The toplevel list holds the window's reference; ours keeps the C++ object's handle valid
    // until the destructor, whatever GTK does on a close.
    g_object_ref(widget);
    gtk_window_set_default_size(GTK_WINDOW(widget), width, height);

    content = gtk_layout_new(nullptr, nullptr);
    gtk_container_add(GTK_CONTAINER(widget), content);
    layout = std::make_unique<ChildLayout>(GTK_LAYOUT(content), width, height);

    // Centred on the primary monitor until the view restores a saved position.
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    if (!monitor && display) {
        monitor = gdk_display_get_monitor(display, 0);
    }
    if (monitor) {
        GdkRectangle area;
        gdk_monitor_get_workarea(monitor, &area);
        left = std::max(area.x, area.x + (area.width - width) / 2);
        top = std::max(area.y, area.y + (area.height - height) / 2);
    }
    gtk_window_move(GTK_WINDOW(widget), left, top);

    g_signal_connect(widget, "delete-event", G_CALLBACK(&TopWindow::onDeleteEvent), this);
    g_signal_connect(widget, "configure-event", G_CALLBACK(&TopWindow::onConfigureEvent), this);
    g_signal_connect(content, "size-allocate", G_CALLBACK(&TopWindow::onContentAllocated), this);
}

TopWindow::~TopWindow() {
    if (resizeSettle != 0) {
        g_source_remove(resizeSettle);
    }
    g_signal_handlers_disconnect_by_data(content, this);
    g_signal_handlers_disconnect_by_data(widget, this);
    layout.reset();
    gtk_widget_destroy(widget);
    g_object_unref(widget);
}

void TopWindow::Show(platform::Window* parent) {
    if (closed) {
        return;
    }
    auto* parentWindow = dynamic_cast<TopWindow*>(parent);
    gtk_window_set_transient_for(GTK_WINDOW(widget), parentWindow ? parentWindow->Handle() : nullptr);
    if (!gtk_widget_get_realized(widget)) {
        // A window copies the program's name and class when it is made, which may be before the
        // application has its identity (the bundle identifier): the class it realises with is
        // today's, so that the desktop ties the window to the application's desktop entry.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_window_set_wmclass(GTK_WINDOW(widget), g_get_prgname(), gdk_get_program_class());
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
    gtk_widget_show_all(widget);
    gtk_window_present(GTK_WINDOW(widget));
}

void TopWindow::Hide() {
    gtk_widget_hide(widget);
}

bool TopWindow::Visible() const {
    return gtk_widget_get_visible(widget);
}

void TopWindow::Close() {
    closeRequested();
}

void TopWindow::Minimize() {
    gtk_window_iconify(GTK_WINDOW(widget));
}

void TopWindow::Maximize() {
    gtk_window_maximize(GTK_WINDOW(widget));
}

void TopWindow::Restore() {
    gtk_window_deiconify(GTK_WINDOW(widget));
    gtk_window_unmaximize(GTK_WINDOW(widget));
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

void TopWindow::SetTitle(const std::string& newTitle) {
    title = newTitle;
    gtk_window_set_title(GTK_WINDOW(widget), title.c_str());
}

bool TopWindow::closeRequested() {
    if (closed) {
        return true;
    }
    bool refused = false;
    if (events && !platform::RunGuarded([&] { refused = events->onWindowCancelClosing(false); })) {
        // A failing handler ends the program; the window stays until then.
        return false;
    }
    if (refused) {
        return false;
    }
    closed = true;
    if (events) {
        platform::RunGuarded([&] { events->onWindowClosing(); });
    }
    gtk_widget_hide(widget);
    return true;
}

gboolean TopWindow::onDeleteEvent(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<TopWindow*>(data)->closeRequested();
    // The object owns the widget: GTK never destroys it on its own.
    return TRUE;
}

gboolean TopWindow::onConfigureEvent(GtkWidget*, GdkEventConfigure*, gpointer data) {
    auto* self = static_cast<TopWindow*>(data);
    if (self->closed) {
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
    if (self->events && !self->closed) {
        platform::RunGuarded([self] { self->events->onWindowResized(); });
    }
    return G_SOURCE_REMOVE;
}

} // namespace VelmoraBundle::gtk
