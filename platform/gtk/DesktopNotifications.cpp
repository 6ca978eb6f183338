#include "platform/gtk/DesktopNotifications.h"

#include <utility>

namespace VelmoraBundle::gtk {

namespace {
constexpr gint expireAsTheServerChooses = -1;
constexpr const char* serverName = "org.freedesktop.Notifications";
constexpr const char* serverPath = "/org/freedesktop/Notifications";
// The action a server invokes when the notification itself is clicked; its label is not shown.
constexpr const char* defaultAction = "default";
} // namespace

struct DesktopNotifications::Pending {
    DesktopNotifications* Owner;
    Handlers Answers;
};

DesktopNotifications::~DesktopNotifications() {
    g_cancellable_cancel(cancellable.get());
    if (bus && subscription != 0) {
        g_dbus_connection_signal_unsubscribe(bus.get(), subscription);
    }
}

bool DesktopNotifications::connect() {
    if (bus) {
        return true;
    }
    GErrorOut error;
    bus.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.Out()));
    if (!bus) {
        return false;
    }
    // Any sender: the server's signals come from its unique name, which may change when another
    // server takes over; an id we do not know is passed over.
    subscription =
        g_dbus_connection_signal_subscribe(bus.get(), nullptr, serverName, nullptr, serverPath, nullptr,
                                           G_DBUS_SIGNAL_FLAGS_NONE, &onSignal, this, nullptr);
    return true;
}

bool DesktopNotifications::Show(const std::string& application, const std::string& title,
                                const std::string& body, Handlers handlers) {
    if (!connect()) {
        return false;
    }
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&actions, "s", defaultAction);
    g_variant_builder_add(&actions, "s", "Open");
    // Sent without waiting for the answer: a slow server must not hold up the page.
    g_dbus_connection_call(bus.get(), serverName, serverPath, serverName, "Notify",
                           g_variant_new("(susssasa{sv}i)", application.c_str(), 0u, "", title.c_str(),
                                         body.c_str(), &actions, nullptr, expireAsTheServerChooses),
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable.get(), &onNotified,
                           NewOwned<Pending>(Pending{this, std::move(handlers)}));
    return true;
}

void DesktopNotifications::onNotified(GObject* bus, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    GErrorOut error;
    GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, error.Out());
    if (!answer) {
        // Cancelled (the owner is gone) or no server: nothing will ever answer for it.
        return;
    }
    guint32 id = 0;
    g_variant_get(answer, "(u)", &id);
    g_variant_unref(answer);
    pending->Owner->shown[id] = std::move(pending->Answers);
}

void DesktopNotifications::onSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                    const gchar* signal, GVariant* parameters, gpointer data) {
    auto* self = static_cast<DesktopNotifications*>(data);
    const std::string name = signal;
    guint32 id = 0;
    if (name == "ActionInvoked" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
        const gchar* action = nullptr;
        g_variant_get(parameters, "(u&s)", &id, &action);
        auto found = self->shown.find(id);
        if (found != self->shown.end() && std::string(action) == defaultAction && found->second.Clicked) {
            // Taken out first: the handler may show a dialog whose loop delivers more signals.
            auto clicked = std::exchange(found->second.Clicked, nullptr);
            clicked();
        }
    } else if (name == "NotificationClosed" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
        guint32 reason = 0;
        g_variant_get(parameters, "(uu)", &id, &reason);
        auto found = self->shown.find(id);
        if (found != self->shown.end()) {
            Handlers ended = std::move(found->second);
            self->shown.erase(found);
            if (ended.Closed) {
                ended.Closed();
            }
        }
    }
}

} // namespace VelmoraBundle::gtk
