#include "host/x11/bus_connection.h"

#include <map>
#include <mutex>

namespace host::x11 {
namespace {

GDBusConnection* connect_to_bus(GBusType type) {
  gchar* address = g_dbus_address_get_for_bus_sync(type, nullptr, nullptr);
  if (!address) return nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address,
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  g_free(address);
  if (bus) g_dbus_connection_set_exit_on_close(bus, FALSE);
  return bus;
}

}  // namespace

GDBusConnection* shared_bus(GBusType type) {
  static std::mutex mutex;
  static std::map<GBusType, GDBusConnection*> buses;
  std::lock_guard lock(mutex);
  GDBusConnection*& bus = buses[type];
  if (bus && !g_dbus_connection_is_closed(bus)) return bus;
  if (GDBusConnection* fresh = connect_to_bus(type)) bus = fresh;
  return bus && !g_dbus_connection_is_closed(bus) ? bus : nullptr;
}

}  // namespace host::x11
