#include "host/x11/bus_connection.h"

#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <string>
#include <mutex>

namespace host::x11 {
namespace {

// A session bus is used where the session has one; never started for us
// (GIO would launch a bus daemon of its own on the X display).
bool session_has_bus() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat info {};
  return runtime && *runtime && stat((std::string(runtime) + "/bus").c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

GDBusConnection* connect_to_bus(GBusType type) {
  if (type == G_BUS_TYPE_SESSION && !session_has_bus()) return nullptr;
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
