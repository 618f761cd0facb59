#include "shell/gtk/accessibility_bus.h"

#include <gio/gio.h>

namespace shell::gtk {
namespace {

constexpr const char* kAccessibilityBus = "org.a11y.Bus";
// A session bus that does not answer this soon is not waited for at start.
constexpr int kAnswerWithinMs = 2000;

// Asks the bus daemon one question whose answer is a single value of the given type.
GVariant* ask_bus(GDBusConnection* bus, const char* method, GVariant* parameters, const char* answer_type) {
  return g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                     method, parameters, G_VARIANT_TYPE(answer_type), G_DBUS_CALL_FLAGS_NONE,
                                     kAnswerWithinMs, nullptr, nullptr);
}

// Running, or startable on demand. A question that gets no answer counts as yes: nothing is changed.
bool bus_offers(GDBusConnection* bus, const char* name) {
  GVariant* owned = ask_bus(bus, "NameHasOwner", g_variant_new("(s)", name), "(b)");
  if (!owned) return true;
  gboolean running = FALSE;
  g_variant_get(owned, "(b)", &running);
  g_variant_unref(owned);
  if (running) return true;
  GVariant* startable = ask_bus(bus, "ListActivatableNames", nullptr, "(as)");
  if (!startable) return true;
  bool found = false;
  GVariantIter* names = nullptr;
  const char* each = nullptr;
  g_variant_get(startable, "(as)", &names);
  while (!found && g_variant_iter_next(names, "&s", &each)) found = g_strcmp0(each, name) == 0;
  g_variant_iter_free(names);
  g_variant_unref(startable);
  return found;
}

}  // namespace

void keep_toolkit_off_missing_accessibility_bus() {
  if (g_getenv("NO_AT_BRIDGE") || g_getenv("AT_SPI_BUS_ADDRESS")) return;
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address || !*address) return;
  // A connection of its own, closed at once: the process's shared one would end the process when
  // the bus goes away.
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address,
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  if (!bus) return;
  bool offered = bus_offers(bus, kAccessibilityBus);
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  if (!offered) g_setenv("NO_AT_BRIDGE", "1", TRUE);
}

}  // namespace shell::gtk
