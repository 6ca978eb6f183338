#!/usr/bin/python3
# A desktop notification server for end-to-end tests: owns org.freedesktop.Notifications on the
# session bus it is started on, and writes every notification as one line
# "id|sender|title|body|actions" (the action keys joined by commas) to the file named by its first
# argument. The file exists (empty) once the name is owned. A test plays the person's click or
# dismissal by emitting the server's signals itself (gdbus emit).
import sys

from gi.repository import Gio, GLib

INTERFACE = """<node><interface name="org.freedesktop.Notifications">
<method name="Notify"><arg type="s" direction="in"/><arg type="u" direction="in"/>
<arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="s" direction="in"/>
<arg type="as" direction="in"/><arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
<arg type="u" direction="out"/></method>
<method name="GetCapabilities"><arg type="as" direction="out"/></method>
<method name="GetServerInformation"><arg type="s" direction="out"/><arg type="s" direction="out"/>
<arg type="s" direction="out"/><arg type="s" direction="out"/></method>
<method name="CloseNotification"><arg type="u" direction="in"/></method>
</interface></node>"""

record = sys.argv[1]
shown = 0


def on_call(connection, sender, path, interface, method, parameters, invocation):
    global shown
    if method == "Notify":
        application, _, _, title, body, actions = parameters.unpack()[:6]
        shown += 1
        with open(record, "a") as lines:
            lines.write(f"{shown}|{application}|{title}|{body}|{','.join(actions[0::2])}\n")
        invocation.return_value(GLib.Variant("(u)", (shown,)))
    elif method == "GetCapabilities":
        invocation.return_value(GLib.Variant("(as)", (["body", "actions"],)))
    elif method == "GetServerInformation":
        invocation.return_value(GLib.Variant("(ssss)", ("test", "test", "1", "1.2")))
    else:
        invocation.return_value(None)


def on_bus(connection, name):
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    connection.register_object("/org/freedesktop/Notifications", node.interfaces[0], on_call, None, None)


def on_name(connection, name):
    open(record, "a").close()


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.Notifications", Gio.BusNameOwnerFlags.NONE,
                 on_bus, on_name, lambda *args: sys.exit(1))
GLib.MainLoop().run()
