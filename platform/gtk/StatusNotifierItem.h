#pragma once
// The notification-area item of the StatusNotifierItem protocol, spoken over D-Bus: an
// org.kde.StatusNotifierItem object with a com.canonical.dbusmenu menu, registered with the
// session's org.kde.StatusNotifierWatcher. KDE Plasma shows such items natively, GNOME through
// its AppIndicator extension, on X11 and Wayland alike. The watcher may come and go (a panel
// restarting); the item registers again whenever one appears.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/gtk/GLibHandles.h"

namespace VelmoraBundle::gtk {

class StatusNotifierItem {
public:
    struct Handlers {
        // A click with the platform's tray code: Activate 102, ContextMenu 101.
        std::function<void(int code)> Pressed;
        // An item of the exported menu was clicked, with its text.
        std::function<void(const std::string& item)> MenuChosen;
        // Shown() changed.
        std::function<void()> ShownChanged;
    };

    // The object path of the item and of its menu.
    static constexpr const char* ItemPath = "/StatusNotifierItem";
    static constexpr const char* MenuPath = "/MenuBar";

    // Exports the item on the connection and registers it with a watcher whenever one is present.
    // Raises a runtime error when the objects cannot be exported.
    StatusNotifierItem(GDBusConnection* bus, Handlers handlers);
    ~StatusNotifierItem();
    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

    void SetIcon(GdkPixbuf* pixbuf);
    // An icon theme name that hosts prefer to the pixels when their theme has it; may be empty.
    void SetIconName(const std::string& name);
    void SetTooltip(const std::string& text);
    void SetMenu(const std::vector<std::string>& items);

    // A watcher took the item and says a host shows its items.
    bool Shown() const { return registered && hostPresent; }
    // The well-known bus name the item owns.
    const std::string& BusName() const { return busName; }

    // The pixels as the protocol carries them: 32-bit ARGB, each pixel in network byte order.
    static std::vector<std::uint8_t> PixmapData(GdkPixbuf* pixbuf);

private:
    static void onItemMethod(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interface,
                             const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                             gpointer self);
    static GVariant* onItemProperty(GDBusConnection*, const gchar* sender, const gchar* path,
                                    const gchar* interface, const gchar* property, GError** error,
                                    gpointer self);
    static void onMenuMethod(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interface,
                             const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                             gpointer self);
    static GVariant* onMenuProperty(GDBusConnection*, const gchar* sender, const gchar* path,
                                    const gchar* interface, const gchar* property, GError** error,
                                    gpointer self);
    static void onNameAcquired(GDBusConnection*, const gchar* name, gpointer self);
    static void onWatcherAppeared(GDBusConnection*, const gchar* name, const gchar* owner, gpointer self);
    static void onWatcherVanished(GDBusConnection*, const gchar* name, gpointer self);
    static void onWatcherSignal(GDBusConnection*, const gchar* sender, const gchar* path,
                                const gchar* interface, const gchar* signal, GVariant* parameters,
                                gpointer self);
    static void onRegistered(GObject* source, GAsyncResult* result, gpointer self);
    static void onHostProperty(GObject* source, GAsyncResult* result, gpointer self);

    // The menu's half lives in StatusNotifierMenu.cpp.
    static GDBusInterfaceInfo* menuInterfaceInfo();

    void registerWithWatcher();
    void askForHost();
    void setShown(bool registered, bool hostPresent);
    void emitItemSignal(const char* name);
    GVariant* iconPixmaps() const;
    GVariant* menuItem(int id) const;

    GObjectPtr<GDBusConnection> bus;
    Handlers handlers;
    std::string busName;
    GObjectPtr<GCancellable> cancellable;
    guint itemObject = 0;
    guint menuObject = 0;
    guint nameOwner = 0;
    guint watcherWatch = 0;
    guint watcherSignals = 0;
    bool nameOwned = false;
    bool watcherPresent = false;
    bool registered = false;
    bool hostPresent = false;

    std::string iconName;
    std::vector<std::uint8_t> pixmap;
    int pixmapWidth = 0;
    int pixmapHeight = 0;
    std::string tooltip;
    std::vector<std::string> menu;
    std::uint32_t menuRevision = 1;
};

} // namespace VelmoraBundle::gtk
