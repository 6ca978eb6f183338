#include "platform/gtk/GtkToplevel.h"

#include "platform/Guard.h"
#include "platform/gtk/GtkWindowParts.h"
#include "platform/gtk/Monitors.h"

namespace VelmoraBundle::gtk {

GtkToplevel::GtkToplevel(int width, int height) {
    widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // The toplevel list holds the window's reference; ours keeps the C++ object's handle valid
    // until the destructor, whatever GTK does on a close.
    g_object_ref(widget);
    gtk_window_set_default_size(GTK_WINDOW(widget), width, height);
    content = gtk_layout_new(nullptr, nullptr);
    gtk_container_add(GTK_CONTAINER(widget), content);
    // Shown once here: showing the window then shows no control that was hidden on purpose.
    gtk_widget_show(content);
    layout = std::make_unique<ChildLayout>(GTK_LAYOUT(content), width, height);
    g_signal_connect(widget, "delete-event", G_CALLBACK(&GtkToplevel::onDeleteEvent), this);
}

GtkToplevel::~GtkToplevel() {
    g_signal_handlers_disconnect_by_data(content, this);
    g_signal_handlers_disconnect_by_data(widget, this);
    // The controls leave the layout before the widgets go.
    layout.reset();
    gtk_widget_destroy(widget);
    g_object_unref(widget);
}

void GtkToplevel::Show(platform::Window* parent) {
    if (closed) {
        return;
    }
    gtk_window_set_transient_for(GTK_WINDOW(widget), parent ? NativeWindowOf(*parent) : nullptr);
    if (!gtk_widget_get_realized(widget)) {
        // A window copies the program's name and class when it is made, which may be before the
        // application has its identity (the bundle identifier): it realises with today's, so that
        // the desktop ties the window to the application's desktop entry.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_window_set_wmclass(GTK_WINDOW(widget), g_get_prgname(), gdk_get_program_class());
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
    gtk_widget_show(widget);
    gtk_window_present(GTK_WINDOW(widget));
}

void GtkToplevel::Hide() {
    gtk_widget_hide(widget);
}

bool GtkToplevel::Visible() const {
    return !closed && gtk_widget_get_visible(widget);
}

void GtkToplevel::Close() {
    closeRequested();
}

void GtkToplevel::Minimize() {
    gtk_window_iconify(GTK_WINDOW(widget));
}

void GtkToplevel::Maximize() {
    gtk_window_maximize(GTK_WINDOW(widget));
}

void GtkToplevel::Restore() {
    gtk_window_deiconify(GTK_WINDOW(widget));
    gtk_window_unmaximize(GTK_WINDOW(widget));
}

std::string GtkToplevel::Title() const {
    const char* title = gtk_window_get_title(GTK_WINDOW(widget));
    return title ? title : "";
}

void GtkToplevel::SetTitle(const std::string& title) {
    gtk_window_set_title(GTK_WINDOW(widget), title.c_str());
}

bool GtkToplevel::Placeable() const {
    return WindowsPlaceable(gtk_widget_get_display(widget));
}

std::vector<platform::DesktopArea> GtkToplevel::MonitorWorkAreas() const {
    return gtk::MonitorWorkAreas(gtk_widget_get_display(widget));
}

bool GtkToplevel::closeRequested() {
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

gboolean GtkToplevel::onDeleteEvent(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<GtkToplevel*>(data)->closeRequested();
    // The object owns the widget: GTK never destroys it on its own.
    return TRUE;
}

} // namespace VelmoraBundle::gtk
