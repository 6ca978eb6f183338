#pragma once
// Desktop notifications through the session's notification server (org.freedesktop.Notifications),
// with what the server tells back: the notification's default action (a click on it) and its end.
#include <gio/gio.h>

#include <functional>
#include <map>
#include <string>

#include "platform/gtk/GLibHandles.h"

namespace VelmoraBundle::gtk {

class DesktopNotifications {
public:
    struct Handlers {
        std::function<void()> Clicked; // the default action: the person clicked the notification
        std::function<void()> Closed;  // the server ended it: dismissed, expired or after a click
    };

    DesktopNotifications() = default;
    ~DesktopNotifications();
    DesktopNotifications(const DesktopNotifications&) = delete;
    DesktopNotifications& operator=(const DesktopNotifications&) = delete;

    // Shows a notification with its title and body under the application's name; false when the
    // session has no bus. The handlers run on the user-interface thread, each at most once, and
    // never after this object is gone.
    bool Show(const std::string& application, const std::string& title, const std::string& body,
              Handlers handlers);

private:
    struct Pending;
    static void onNotified(GObject* bus, GAsyncResult* result, gpointer pending);
    static void onSignal(GDBusConnection*, const gchar* sender, const gchar* path, const gchar* interface,
                         const gchar* signal, GVariant* parameters, gpointer self);
    bool connect();

    GObjectPtr<GDBusConnection> bus;
    // Cancelled when this object goes, so that no late answer of the server reaches it.
    GObjectPtr<GCancellable> cancellable{g_cancellable_new()};
    guint subscription = 0;
    std::map<guint32, Handlers> shown; // by the server's notification id
};

} // namespace VelmoraBundle::gtk
