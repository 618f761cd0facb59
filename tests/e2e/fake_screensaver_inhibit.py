#!/usr/bin/python3
"""A screen-saver inhibit service for the end-to-end media test: it owns
org.freedesktop.PowerManagement on the session bus and answers HasInhibit
with whether the file given as its argument exists."""
import os
import sys

from gi.repository import Gio, GLib

XML = """<node><interface name="org.freedesktop.PowerManagement.Inhibit">
  <method name="HasInhibit"><arg type="b" direction="out"/></method>
</interface></node>"""

flag = sys.argv[1]
node = Gio.DBusNodeInfo.new_for_xml(XML)


def on_call(_connection, _sender, _path, _interface, method, _parameters, invocation):
    if method == "HasInhibit":
        invocation.return_value(GLib.Variant("(b)", (os.path.exists(flag),)))


def on_bus(connection, _name):
    connection.register_object("/org/freedesktop/PowerManagement/Inhibit", node.interfaces[0], on_call, None, None)


def on_name(_connection, _name):
    print("serving", flush=True)


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.PowerManagement", Gio.BusNameOwnerFlags.NONE,
                 on_bus, on_name, lambda *_: sys.exit(1))
GLib.MainLoop().run()
