#include "platform/gtk/StatusNotifierItem.h"

#include <unistd.h>

#include <stdexcept>

#include "platform/TrayItem.h"

namespace VelmoraBundle::gtk {

namespace {

constexpr const char* watcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* watcherPath = "/StatusNotifierWatcher";
constexpr const char* itemInterface = "org.kde.StatusNotifierItem";

constexpr const char* introspection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

GDBusInterfaceInfo* itemInterfaceInfo() {
    // Parsed once; lives as long as the process, like the interface it describes.
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
    return g_dbus_node_info_lookup_interface(node, itemInterface);
}

GVariant* emptyPixmaps() {
    return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
}

// Each process may hold several items; the number keeps their names apart.
std::string nextBusName() {
    static int count = 0;
    return "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++count);
}

bool cancelled(const GErrorOut& error) {
    return error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

} // namespace

StatusNotifierItem::StatusNotifierItem(GDBusConnection* connection, Handlers handlers)
    : bus(G_DBUS_CONNECTION(g_object_ref(connection))), handlers(std::move(handlers)), busName(nextBusName()),
      cancellable(g_cancellable_new()) {
    static const GDBusInterfaceVTable itemTable{
        &StatusNotifierItem::onItemMethod, &StatusNotifierItem::onItemProperty, nullptr, {}};
    static const GDBusInterfaceVTable menuTable{
        &StatusNotifierItem::onMenuMethod, &StatusNotifierItem::onMenuProperty, nullptr, {}};
    GErrorOut error;
    itemObject = g_dbus_connection_register_object(bus.get(), ItemPath, itemInterfaceInfo(), &itemTable, this,
                                                   nullptr, error.Out());
    if (itemObject != 0) {
        menuObject = g_dbus_connection_register_object(bus.get(), MenuPath, menuInterfaceInfo(), &menuTable,
                                                       this, nullptr, error.Out());
    }
    if (itemObject == 0 || menuObject == 0) {
        if (itemObject != 0) {
            g_dbus_connection_unregister_object(bus.get(), itemObject);
        }
        throw std::runtime_error("Cannot export the notification-area item: " + error.Message());
    }
    nameOwner = g_bus_own_name_on_connection(bus.get(), busName.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                             &StatusNotifierItem::onNameAcquired, nullptr, this, nullptr);
    // A host that comes or goes changes whether the item is seen, without the watcher going.
    watcherSignals = g_dbus_connection_signal_subscribe(bus.get(), watcherName, watcherName, nullptr,
                                                        watcherPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                        &StatusNotifierItem::onWatcherSignal, this, nullptr);
    watcherWatch = g_bus_watch_name_on_connection(bus.get(), watcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                  &StatusNotifierItem::onWatcherAppeared,
                                                  &StatusNotifierItem::onWatcherVanished, this, nullptr);
}

StatusNotifierItem::~StatusNotifierItem() {
    g_cancellable_cancel(cancellable.get());
    g_bus_unwatch_name(watcherWatch);
    g_dbus_connection_signal_unsubscribe(bus.get(), watcherSignals);
    g_bus_unown_name(nameOwner);
    g_dbus_connection_unregister_object(bus.get(), menuObject);
    g_dbus_connection_unregister_object(bus.get(), itemObject);
}

std::vector<std::uint8_t> StatusNotifierItem::PixmapData(GdkPixbuf* pixbuf) {
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    std::vector<std::uint8_t> data;
    data.reserve(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        const guchar* row = pixels + static_cast<ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            const guchar* pixel = row + static_cast<ptrdiff_t>(x) * channels;
            data.push_back(alpha ? pixel[3] : 0xFF);
            data.push_back(pixel[0]);
            data.push_back(pixel[1]);
            data.push_back(pixel[2]);
        }
    }
    return data;
}

void StatusNotifierItem::SetIcon(GdkPixbuf* pixbuf) {
    pixmap = pixbuf ? PixmapData(pixbuf) : std::vector<std::uint8_t>{};
    pixmapWidth = pixbuf ? gdk_pixbuf_get_width(pixbuf) : 0;
    pixmapHeight = pixbuf ? gdk_pixbuf_get_height(pixbuf) : 0;
    emitItemSignal("NewIcon");
}

void StatusNotifierItem::SetIconName(const std::string& name) {
    iconName = name;
    emitItemSignal("NewIcon");
}

void StatusNotifierItem::SetTooltip(const std::string& text) {
    tooltip = text;
    emitItemSignal("NewToolTip");
    emitItemSignal("NewTitle");
}

void StatusNotifierItem::emitItemSignal(const char* name) {
    g_dbus_connection_emit_signal(bus.get(), nullptr, ItemPath, itemInterface, name, nullptr, nullptr);
}

GVariant* StatusNotifierItem::iconPixmaps() const {
    if (pixmap.empty()) {
        return emptyPixmaps();
    }
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, pixmap.data(), pixmap.size(), 1);
    GVariant* one = g_variant_new("(ii@ay)", pixmapWidth, pixmapHeight, bytes);
    return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), &one, 1);
}

void StatusNotifierItem::onItemMethod(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                      const gchar* method, GVariant*, GDBusMethodInvocation* invocation,
                                      gpointer data) {
    auto* self = static_cast<StatusNotifierItem*>(data);
    const std::string name = method;
    // Answered first: the menu that a press pops up waits for the user, the caller need not.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // A secondary (middle) click and the wheel do nothing, as a plain left click on an XEmbed icon.
    if (name == "Activate" && self->handlers.Pressed) {
        self->handlers.Pressed(platform::TrayDoubleClick);
    } else if (name == "ContextMenu" && self->handlers.Pressed) {
        self->handlers.Pressed(platform::TrayRightButton);
    }
}

GVariant* StatusNotifierItem::onItemProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                             const gchar* property, GError** error, gpointer data) {
    auto* self = static_cast<StatusNotifierItem*>(data);
    const std::string name = property;
    if (name == "Category") {
        return g_variant_new_string("ApplicationStatus");
    }
    if (name == "Id") {
        const char* program = g_get_prgname();
        return g_variant_new_string(program ? program : "velmorabundle");
    }
    if (name == "Title") {
        return g_variant_new_string(self->tooltip.c_str());
    }
    if (name == "Status") {
        return g_variant_new_string("Active");
    }
    if (name == "WindowId") {
        return g_variant_new_int32(0);
    }
    if (name == "IconName") {
        return g_variant_new_string(self->iconName.c_str());
    }
    if (name == "IconPixmap") {
        return self->iconPixmaps();
    }
    if (name == "IconThemePath" || name == "OverlayIconName" || name == "AttentionIconName" ||
        name == "AttentionMovieName") {
        return g_variant_new_string("");
    }
    if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") {
        return emptyPixmaps();
    }
    if (name == "ToolTip") {
        return g_variant_new("(s@a(iiay)ss)", "", emptyPixmaps(), self->tooltip.c_str(), "");
    }
    if (name == "ItemIsMenu") {
        // Hosts send a primary click as Activate and show the menu on the secondary button.
        return g_variant_new_boolean(FALSE);
    }
    if (name == "Menu") {
        return g_variant_new_object_path(MenuPath);
    }
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", property);
    return nullptr;
}

void StatusNotifierItem::onNameAcquired(GDBusConnection*, const gchar*, gpointer data) {
    auto* self = static_cast<StatusNotifierItem*>(data);
    self->nameOwned = true;
    self->registerWithWatcher();
}

void StatusNotifierItem::onWatcherAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
    auto* self = static_cast<StatusNotifierItem*>(data);
    self->watcherPresent = true;
    self->registerWithWatcher();
}

void StatusNotifierItem::onWatcherVanished(GDBusConnection*, const gchar*, gpointer data) {
    auto* self = static_cast<StatusNotifierItem*>(data);
    self->watcherPresent = false;
    self->setShown(false, false);
}

void StatusNotifierItem::onWatcherSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                         const gchar* signal, GVariant*, gpointer data) {
    auto* self = static_cast<StatusNotifierItem*>(data);
    const std::string name = signal;
    if (self->registered &&
        (name == "StatusNotifierHostRegistered" || name == "StatusNotifierHostUnregistered")) {
        self->askForHost();
    }
}

void StatusNotifierItem::registerWithWatcher() {
    if (!nameOwned || !watcherPresent) {
        return;
    }
    g_dbus_connection_call(bus.get(), watcherName, watcherPath, watcherName, "RegisterStatusNotifierItem",
                           g_variant_new("(s)", busName.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                           cancellable.get(), &StatusNotifierItem::onRegistered, this);
}

void StatusNotifierItem::onRegistered(GObject* source, GAsyncResult* result, gpointer data) {
    GErrorOut error;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.Out());
    if (reply) {
        g_variant_unref(reply);
    }
    if (cancelled(error)) {
        return; // the item is gone
    }
    auto* self = static_cast<StatusNotifierItem*>(data);
    if (!reply) {
        self->setShown(false, false);
        return;
    }
    self->registered = true;
    self->askForHost();
}

void StatusNotifierItem::askForHost() {
    g_dbus_connection_call(bus.get(), watcherName, watcherPath, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", watcherName, "IsStatusNotifierHostRegistered"),
                           G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable.get(),
                           &StatusNotifierItem::onHostProperty, this);
}

void StatusNotifierItem::onHostProperty(GObject* source, GAsyncResult* result, gpointer data) {
    GErrorOut error;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.Out());
    if (cancelled(error)) {
        return;
    }
    auto* self = static_cast<StatusNotifierItem*>(data);
    // A watcher that does not say is taken at its word that it took the item.
    bool host = true;
    if (reply) {
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
            host = g_variant_get_boolean(value);
        }
        g_variant_unref(value);
        g_variant_unref(reply);
    }
    self->setShown(self->registered && self->watcherPresent, host);
}

void StatusNotifierItem::setShown(bool nowRegistered, bool nowHost) {
    const bool before = Shown();
    registered = nowRegistered;
    hostPresent = nowHost;
    if (Shown() != before && handlers.ShownChanged) {
        handlers.ShownChanged();
    }
}

} // namespace VelmoraBundle::gtk
