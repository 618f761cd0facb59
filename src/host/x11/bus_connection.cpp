#include "host/x11/bus_connection.h"

#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "host/x11/retry_delay.h"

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

std::string address_of(GBusType type) {
  if (type == G_BUS_TYPE_SESSION && !session_has_bus()) return "";
  gchar* address = g_dbus_address_get_for_bus_sync(type, nullptr, nullptr);
  std::string found = address ? address : "";
  g_free(address);
  return found;
}

GDBusConnection* connect_to_bus(const std::string& address) {
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  if (bus) g_dbus_connection_set_exit_on_close(bus, FALSE);
  return bus;
}

struct SharedBus {
  GDBusConnection* connection = nullptr;
  // A bus that is missing is tried again after a growing delay: its users ask several times a
  // second. The delay belongs to the address that failed; another address is tried at once.
  std::string failed_address;
  RetryDelay retry;
};

}  // namespace

GDBusConnection* shared_bus(GBusType type) {
  static std::mutex mutex;
  static std::map<GBusType, SharedBus> buses;
  std::lock_guard lock(mutex);
  SharedBus& bus = buses[type];
  if (bus.connection && !g_dbus_connection_is_closed(bus.connection)) return bus.connection;
  std::string address = address_of(type);
  if (address.empty()) return nullptr;
  auto now = RetryDelay::Clock::now();
  if (address != bus.failed_address) bus.retry.succeeded();
  if (!bus.retry.due(now)) return nullptr;
  if (GDBusConnection* fresh = connect_to_bus(address)) {
    bus.connection = fresh;
    bus.failed_address.clear();
    bus.retry.succeeded();
    return fresh;
  }
  bus.failed_address = address;
  bus.retry.failed(now);
  return nullptr;
}

}  // namespace host::x11
