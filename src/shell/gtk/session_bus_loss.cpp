/*
 * Lets the application outlive its session bus connection by turning off exit-on-close and logging
 * the bus's closed signal to stderr.
 */
#include "shell/gtk/session_bus_loss.h"

#include <cstdio>

namespace shell::gtk {

void keep_running_without_session_bus(GApplication* application) {
  GDBusConnection* bus = g_application_get_dbus_connection(application);
  // An application without a bus connection has nothing to change.
  if (!bus) return;
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  g_signal_connect(bus, "closed", G_CALLBACK(+[](GDBusConnection*, gboolean, GError*, gpointer) {
                     std::fputs("[glimra] the session bus is gone; running on without it\n", stderr);
                   }),
                   nullptr);
}

}  // namespace shell::gtk
