#include "platform/gtk/DesktopNotifications.h"

#include <gio/gio.h>

#include "platform/gtk/GLibHandles.h"

namespace VelmoraBundle::gtk {

namespace {
constexpr gint expireAsTheServerChooses = -1;
} // namespace

bool ShowDesktopNotification(const std::string& application, const std::string& title,
                             const std::string& body) {
    GErrorOut error;
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.Out()));
    if (!bus) {
        return false;
    }
    // Sent without waiting for the answer: a slow server must not hold up the page.
    g_dbus_connection_call(bus.get(), "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                           "org.freedesktop.Notifications", "Notify",
                           g_variant_new("(susssasa{sv}i)", application.c_str(), 0u, "", title.c_str(),
                                         body.c_str(), nullptr, nullptr, expireAsTheServerChooses),
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    return true;
}

} // namespace VelmoraBundle::gtk
