#include "host/x11/logind.h"

#include <gio/gunixfdlist.h>

#include <mutex>

namespace host::x11::logind {

GDBusConnection* system_bus() {
  // A connection of our own for the process, made again once the bus is back
  // after it went away (a restart of the bus ends its connections). Until
  // then every call tries again.
  static std::mutex mutex;
  static GDBusConnection* bus = nullptr;
  std::lock_guard lock(mutex);
  if (bus && !g_dbus_connection_is_closed(bus)) return bus;
  if (bus) g_object_unref(bus);
  bus = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
  if (!address) return nullptr;
  bus = g_dbus_connection_new_for_address_sync(
      address,
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  g_free(address);
  // Its end is not the program's.
  if (bus) g_dbus_connection_set_exit_on_close(bus, FALSE);
  return bus;
}

int take_sleep_delay_inhibitor(GDBusConnection* bus) {
  if (!bus) return -1;
  GUnixFDList* fds = nullptr;
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
      bus, kService, kPath, kManager, "Inhibit",
      g_variant_new("(ssss)", "sleep", "Glimra", "Tucking the character in before sleep", "delay"),
      G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &fds, nullptr, &error);
  int fd = -1;
  if (reply && fds) {
    gint32 index = -1;
    g_variant_get(reply, "(h)", &index);
    fd = g_unix_fd_list_get(fds, index, nullptr);
  }
  if (reply) g_variant_unref(reply);
  if (fds) g_object_unref(fds);
  if (error) g_error_free(error);
  return fd;
}

}  // namespace host::x11::logind
