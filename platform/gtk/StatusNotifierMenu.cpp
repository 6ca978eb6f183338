// The item's menu, as com.canonical.dbusmenu: panels draw it themselves and report the clicks.
// Id 0 is the root; the menu's items follow as 1, 2, ...
#include "platform/gtk/StatusNotifierItem.h"

#include <string>
#include <utility>

namespace VelmoraBundle::gtk {

namespace {

constexpr const char* menuInterface = "com.canonical.dbusmenu";

constexpr const char* introspection = R"xml(<node>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/>
      <arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/>
      <arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/>
      <arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/>
      <arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/>
      <arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/>
      <arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="updatesNeeded" type="ai" direction="out"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg name="updatedProps" type="a(ia{sv})"/>
      <arg name="removedProps" type="a(ias)"/>
    </signal>
    <signal name="LayoutUpdated"><arg name="revision" type="u"/><arg name="parent" type="i"/></signal>
    <signal name="ItemActivationRequested"><arg name="id" type="i"/><arg name="timestamp" type="u"/></signal>
  </interface>
</node>)xml";

} // namespace

GDBusInterfaceInfo* StatusNotifierItem::menuInterfaceInfo() {
    // Parsed once; lives as long as the process, like the interface it describes.
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
    return g_dbus_node_info_lookup_interface(node, menuInterface);
}

void StatusNotifierItem::SetMenu(const std::vector<std::string>& items) {
    menu = items;
    ++menuRevision;
    g_dbus_connection_emit_signal(bus.get(), nullptr, MenuPath, menuInterface, "LayoutUpdated",
                                  g_variant_new("(ui)", menuRevision, 0), nullptr);
}

GVariant* StatusNotifierItem::menuItem(int id) const {
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    if (id == 0) {
        g_variant_builder_add(&properties, "{sv}", "children-display", g_variant_new_string("submenu"));
        for (int child = 1; child <= static_cast<int>(menu.size()); ++child) {
            g_variant_builder_add(&children, "v", menuItem(child));
        }
    } else {
        g_variant_builder_add(&properties, "{sv}", "label", g_variant_new_string(menu[id - 1].c_str()));
        g_variant_builder_add(&properties, "{sv}", "enabled", g_variant_new_boolean(TRUE));
        g_variant_builder_add(&properties, "{sv}", "visible", g_variant_new_boolean(TRUE));
    }
    return g_variant_new("(i@a{sv}@av)", id, g_variant_builder_end(&properties),
                         g_variant_builder_end(&children));
}

void StatusNotifierItem::onMenuMethod(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                      const gchar* method, GVariant* parameters,
                                      GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<StatusNotifierItem*>(data);
    const std::string name = method;
    const int count = static_cast<int>(self->menu.size());
    auto known = [count](int id) { return id >= 0 && id <= count; };
    if (name == "GetLayout") {
        gint32 parent = 0;
        g_variant_get_child(parameters, 0, "i", &parent);
        if (!known(parent)) {
            g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                                  "No menu item %d", parent);
            return;
        }
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(u@(ia{sv}av))", self->menuRevision, self->menuItem(parent)));
    } else if (name == "GetGroupProperties") {
        GVariantIter* ids = nullptr;
        g_variant_get_child(parameters, 0, "ai", &ids);
        GVariantBuilder result;
        g_variant_builder_init(&result, G_VARIANT_TYPE("a(ia{sv})"));
        gint32 id = 0;
        while (g_variant_iter_next(ids, "i", &id)) {
            if (known(id)) {
                GVariant* item = self->menuItem(id);
                GVariant* properties = g_variant_get_child_value(item, 1);
                g_variant_builder_add(&result, "(i@a{sv})", id, properties);
                g_variant_unref(properties);
                g_variant_unref(g_variant_ref_sink(item));
            }
        }
        g_variant_iter_free(ids);
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&result)));
    } else if (name == "GetProperty") {
        gint32 id = 0;
        const gchar* property = nullptr;
        g_variant_get(parameters, "(i&s)", &id, &property);
        if (id >= 1 && id <= count && std::string(property) == "label") {
            g_dbus_method_invocation_return_value(
                invocation, g_variant_new("(v)", g_variant_new_string(self->menu[id - 1].c_str())));
        } else {
            g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                                  "No property %s of menu item %d", property, id);
        }
    } else if (name == "Event" || name == "EventGroup") {
        std::vector<std::pair<gint32, std::string>> events;
        if (name == "Event") {
            gint32 id = 0;
            const gchar* event = nullptr;
            g_variant_get(parameters, "(i&svu)", &id, &event, nullptr, nullptr);
            events.emplace_back(id, event);
        } else {
            GVariantIter* group = nullptr;
            g_variant_get(parameters, "(a(isvu))", &group);
            gint32 id = 0;
            const gchar* event = nullptr;
            while (g_variant_iter_next(group, "(i&svu)", &id, &event, nullptr, nullptr)) {
                events.emplace_back(id, event);
            }
            g_variant_iter_free(group);
        }
        if (name == "Event") {
            g_dbus_method_invocation_return_value(invocation, nullptr);
        } else {
            // EventGroup answers with the ids that name no item.
            GVariantBuilder errors;
            g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
            for (const auto& [id, event] : events) {
                if (id < 1 || id > count) {
                    g_variant_builder_add(&errors, "i", id);
                }
            }
            g_dbus_method_invocation_return_value(invocation,
                                                  g_variant_new("(@ai)", g_variant_builder_end(&errors)));
        }
        // Copied: the handler may end the program, and with it this item and its menu.
        const std::vector<std::string> items = self->menu;
        const auto chosen = self->handlers.MenuChosen;
        for (const auto& [id, event] : events) {
            if (event == "clicked" && id >= 1 && id <= count && chosen) {
                chosen(items[id - 1]);
            }
        }
    } else if (name == "AboutToShow") {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
    } else if (name == "AboutToShowGroup") {
        g_dbus_method_invocation_return_value(
            invocation,
            g_variant_new("(@ai@ai)", g_variant_new("ai", nullptr), g_variant_new("ai", nullptr)));
    } else {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                              "No method %s", method);
    }
}

GVariant* StatusNotifierItem::onMenuProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                             const gchar* property, GError** error, gpointer) {
    const std::string name = property;
    if (name == "Version") {
        return g_variant_new_uint32(3);
    }
    if (name == "TextDirection") {
        return g_variant_new_string("ltr");
    }
    if (name == "Status") {
        return g_variant_new_string("normal");
    }
    if (name == "IconThemePath") {
        return g_variant_new_strv(nullptr, 0);
    }
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", property);
    return nullptr;
}

} // namespace VelmoraBundle::gtk
