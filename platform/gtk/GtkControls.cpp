#include "platform/gtk/GtkControls.h"

#include <gtk/gtk.h>

#include <stdexcept>

#include "platform/gtk/GLibHandles.h"
#include "platform/gtk/GtkBarcodeScanner.h"
#include "platform/gtk/GtkControlWidgets.h"
#include "platform/gtk/GtkPicture.h"
#include "platform/gtk/GtkPlainWindow.h"
#include "platform/gtk/GtkTrayItem.h"
#include "platform/gtk/GtkWindowParts.h"
#include "platform/gtk/Monitors.h"

namespace VelmoraBundle::gtk {

namespace {

ChildLayout& layoutOf(platform::Window& window) {
    ChildLayout* layout = LayoutOf(window);
    if (!layout) {
        throw std::logic_error("The window cannot hold controls.");
    }
    return *layout;
}

GtkWindow* nativeOf(platform::Window& window) {
    GtkWindow* native = NativeWindowOf(window);
    if (!native) {
        throw std::logic_error("The window is not a GTK window.");
    }
    return native;
}

std::string cssColor(const platform::Color& color) {
    return "rgb(" + std::to_string(color.Red) + "," + std::to_string(color.Green) + "," +
           std::to_string(color.Blue) + ")";
}

} // namespace

GtkControls::GtkControls(std::string scannerSource) : scannerSource(std::move(scannerSource)) {}

std::unique_ptr<platform::Window> GtkControls::CreatePlainWindow() {
    return std::make_unique<GtkPlainWindow>();
}

void GtkControls::ApplyDesign(platform::Window& window, const platform::WindowDesign& design) {
    GtkWindow* native = nativeOf(window);
    GdkGeometry hints{};
    hints.min_width = design.MinimumWidth;
    hints.min_height = design.MinimumHeight;
    hints.max_width = design.MaximumWidth;
    hints.max_height = design.MaximumHeight;
    gtk_window_set_geometry_hints(native, nullptr, &hints,
                                  GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
    gtk_window_set_resizable(native, design.Resizable);
    if (design.Background) {
        GObjectPtr<GtkCssProvider> provider(gtk_css_provider_new());
        const std::string css = "* { background-color: " + cssColor(*design.Background) + "; }";
        gtk_css_provider_load_from_data(provider.get(), css.c_str(), -1, nullptr);
        // On the window's own style only: its controls keep theirs.
        gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(native)),
                                       GTK_STYLE_PROVIDER(provider.get()),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
}

namespace {

// The monitor of that index, the primary one first; null past the last.
GdkMonitor* monitorAt(int index) {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = index == 0 ? gdk_display_get_primary_monitor(display) : nullptr;
    return monitor ? monitor : gdk_display_get_monitor(display, index);
}

} // namespace

platform::ScreenArea GtkControls::Screen(int index) {
    GdkMonitor* monitor = monitorAt(index);
    if (!monitor) {
        return {};
    }
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    return {area.x, area.y, area.width, area.height};
}

platform::ScreenArea GtkControls::WorkArea(int index) {
    GdkMonitor* monitor = monitorAt(index);
    if (!monitor) {
        return {};
    }
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    return {area.x, area.y, area.width, area.height};
}

std::unique_ptr<platform::Canvas> GtkControls::CreateCanvas(platform::Window& window) {
    return gtk::CreateCanvas(layoutOf(window));
}

std::unique_ptr<platform::Label> GtkControls::CreateLabel(platform::Window& window) {
    return gtk::CreateLabel(layoutOf(window));
}

std::unique_ptr<platform::ProgressBar> GtkControls::CreateProgressBar(platform::Window& window) {
    return gtk::CreateProgressBar(layoutOf(window));
}

std::unique_ptr<platform::FilledRectangle> GtkControls::CreateRectangle(platform::Window& window) {
    return gtk::CreateRectangle(layoutOf(window));
}

std::shared_ptr<const platform::Picture> GtkControls::LoadPicture(const std::filesystem::path& file) {
    return GtkPicture::Load(file);
}

namespace {
struct MenuRun {
    GMainLoop* loop = nullptr;
    std::optional<std::string> chosen;
};

void onMenuItemActivate(GtkMenuItem* item, gpointer data) {
    static_cast<MenuRun*>(data)->chosen = gtk_menu_item_get_label(item);
}

void onMenuDeactivate(GtkMenuShell*, gpointer data) {
    // The chosen item is activated after the menu deactivates, in the same dispatch, so the
    // choice is in before the loop below returns.
    g_main_loop_quit(static_cast<MenuRun*>(data)->loop);
}
} // namespace

std::optional<std::string> GtkControls::PopUpMenu(const std::vector<std::string>& items) {
    GdkEvent* trigger = gtk_get_current_event();
    if (!trigger && !WindowsPlaceable(gdk_display_get_default())) {
        // Wayland places a pop-up only against a surface of the program and an input event; a
        // menu asked for over D-Bus (a panel's ContextMenu) has neither and would never show,
        // its loop never ending. The panel shows the item's exported menu instead.
        return std::nullopt;
    }
    MenuRun run;
    run.loop = g_main_loop_new(nullptr, FALSE);
    GtkWidget* menu = gtk_menu_new();
    g_object_ref_sink(menu);
    for (const auto& text : items) {
        GtkWidget* item = gtk_menu_item_new_with_label(text.c_str());
        g_signal_connect(item, "activate", G_CALLBACK(onMenuItemActivate), &run);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    gtk_widget_show_all(menu);
    g_signal_connect(menu, "deactivate", G_CALLBACK(onMenuDeactivate), &run);

    if (trigger) {
        gtk_menu_popup_at_pointer(GTK_MENU(menu), trigger);
        gdk_event_free(trigger);
    } else {
        // Without an event to anchor at (a press not coming from the pointer), the old call
        // still places the menu at the mouse position.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_menu_popup(GTK_MENU(menu), nullptr, nullptr, nullptr, nullptr, 0, gtk_get_current_event_time());
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
    if (gtk_widget_get_visible(menu)) {
        g_main_loop_run(run.loop);
    }
    g_signal_handlers_disconnect_by_data(menu, &run);
    gtk_widget_destroy(menu);
    g_object_unref(menu);
    g_main_loop_unref(run.loop);
    return run.chosen;
}

std::unique_ptr<platform::TrayItem> GtkControls::CreateTrayItem() {
    // Without a session bus (none running, none to start) only the XEmbed icon is left.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    auto item = std::make_unique<GtkTrayItem>(bus);
    if (bus) {
        g_object_unref(bus);
    }
    return item;
}

std::unique_ptr<platform::BarcodeScanner> GtkControls::CreateBarcodeScanner(platform::Window* parent) {
    return std::make_unique<GtkBarcodeScanner>(parent ? NativeWindowOf(*parent) : nullptr, scannerSource);
}

} // namespace VelmoraBundle::gtk
