/*
 * Asks systemd-logind over the shared system bus for a "delay" sleep inhibitor and returns its
 * descriptor, or -1 with an optional reason. A null bus fails at once.
 */
#include "host/x11/logind.h"

#include <gio/gunixfdlist.h>

#include "host/x11/bus_connection.h"

namespace host::x11::logind {

GDBusConnection* system_bus() { return shared_bus(G_BUS_TYPE_SYSTEM); }

int take_sleep_delay_inhibitor(GDBusConnection* bus, std::string* failure) {
  if (!bus) {
    if (failure) *failure = "no system bus";
    return -1;
  }
  GUnixFDList* fds = nullptr;
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
      bus, kService, kPath, kManager, "Inhibit",
      g_variant_new("(ssss)", "sleep", "Glimra", "Tucking the character in before sleep", "delay"),
      G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &fds, nullptr, &error);
  int fd = -1;
  if (reply && fds) {
    gint32 index = -1;
    // The reply's handle is an index into the returned descriptor list. g_unix_fd_list_get
    // duplicates that descriptor, so the caller owns fd after the list is unreferenced below.
    g_variant_get(reply, "(h)", &index);
    fd = g_unix_fd_list_get(fds, index, nullptr);
  }
  if (fd < 0 && failure) {
    // An unknown service, an unowned name or no error at all reads as logind being absent; any
    // other error is reported with its message.
    bool absent = error && (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                            g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER));
    *failure = absent || !error ? "no logind on the system bus"
                                : std::string("logind refused to let sleep wait (") + error->message + ")";
  }
  if (reply) g_variant_unref(reply);
  if (fds) g_object_unref(fds);
  if (error) g_error_free(error);
  return fd;
}

}  // namespace host::x11::logind
