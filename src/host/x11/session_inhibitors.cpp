/*
 * Counts the session-bus services that report an idle inhibitor. Each is asked by a synchronous
 * call with a 500 ms timeout, and a missing or failing answer counts as no.
 */
#include "host/x11/session_inhibitors.h"

#include <gio/gio.h>

#include "host/x11/bus_connection.h"

namespace host::x11 {
namespace {

// Long enough for a busy desktop, short enough for the watcher's pace.
constexpr int kCallTimeoutMs = 500;
// The session manager's inhibit flag for "idle".
constexpr guint32 kGnomeIdleFlag = 8;

// Returns the reply or null; the error's details are discarded.
GVariant* call(GDBusConnection* bus, const char* service, const char* path, const char* interface, const char* method,
               GVariant* parameters, const char* reply_type) {
  GError* error = nullptr;
  // NO_AUTO_START keeps the question from launching an absent service. Three calls can take at
  // most 1.5 s in all.
  GVariant* reply = g_dbus_connection_call_sync(bus, service, path, interface, method, parameters,
                                                G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                kCallTimeoutMs, nullptr, &error);
  if (error) g_error_free(error);
  return reply;
}

// Takes ownership of reply and releases it.
bool true_reply(GVariant* reply) {
  if (!reply) return false;
  gboolean value = FALSE;
  g_variant_get(reply, "(b)", &value);
  g_variant_unref(reply);
  return value;
}

// The screen-saver interface has no standard question; its services that
// keep a list answer GetInhibitors with the inhibiting applications.
bool screen_saver_inhibited(GDBusConnection* bus) {
  GVariant* reply = call(bus, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                         "org.freedesktop.ScreenSaver", "GetInhibitors", nullptr, "(as)");
  if (!reply) return false;
  // Child 0 of the "(as)" reply is the list of applications.
  GVariant* list = g_variant_get_child_value(reply, 0);
  bool any = g_variant_n_children(list) > 0;
  g_variant_unref(list);
  g_variant_unref(reply);
  return any;
}

bool session_manager_inhibited(GDBusConnection* bus) {
  // The floating parameter variant is consumed by the call.
  return true_reply(call(bus, "org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager",
                         "IsInhibited", g_variant_new("(u)", kGnomeIdleFlag), "(b)"));
}

bool power_management_inhibited(GDBusConnection* bus) {
  return true_reply(call(bus, "org.freedesktop.PowerManagement", "/org/freedesktop/PowerManagement/Inhibit",
                         "org.freedesktop.PowerManagement.Inhibit", "HasInhibit", nullptr, "(b)"));
}

}  // namespace

int session_idle_inhibitors() {
  GDBusConnection* bus = shared_bus(G_BUS_TYPE_SESSION);
  if (!bus) return 0;
  // Each service adds 0 or 1. Example: a non-empty screen-saver list plus a GNOME yes gives 2.
  return int(screen_saver_inhibited(bus)) + int(session_manager_inhibited(bus)) + int(power_management_inhibited(bus));
}

}  // namespace host::x11
