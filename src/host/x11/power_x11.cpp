// System power notifications from logind. A sleep delay inhibitor is held
// while awake; PrepareForSleep(true) is the will-sleep message, and allowing
// the change closes the inhibitor so that logind goes ahead. PrepareForSleep
// (false) is has-powered-on, after which the inhibitor is taken again.
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "host/io_power.h"
#include "host/x11/logind.h"
#include "host/x11/run_loop_x11.h"

namespace host {

struct IONotificationPort;

namespace {

constexpr io_connect_t kRootPowerPort = 1;

struct PowerSource : x11::RunLoopSource {
  explicit PowerSource(IONotificationPort* p) : port(p) {}
  void attach(GMainContext* context) override;
  IONotificationPort* port;
};

}  // namespace

struct IONotificationPort {
  GDBusConnection* bus = nullptr;
  void* refcon = nullptr;
  IOServiceInterestCallback callback = nullptr;
  PowerSource source{this};
  bool subscribed = false;
  GMainContext* context = nullptr;
  bool bus_gone = false;
};

namespace {

std::mutex g_mutex;
int g_inhibitor = -1;
intptr_t g_pending_sleep = 0;  // the id of the sleep announced and not yet allowed
intptr_t g_last_id = 0;

void retake_inhibitor(GDBusConnection* bus) {
  int fd = x11::logind::take_sleep_delay_inhibitor(bus);
  std::lock_guard lock(g_mutex);
  if (g_inhibitor < 0) {
    g_inhibitor = fd;
  } else if (fd >= 0) {
    close(fd);
  }
}

void on_prepare_for_sleep(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GVariant* parameters, gpointer data) {
  auto* port = static_cast<IONotificationPort*>(data);
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
  gboolean start = FALSE;
  g_variant_get(parameters, "(b)", &start);
  if (start) {
    intptr_t id = 0;
    {
      std::lock_guard lock(g_mutex);
      id = g_pending_sleep = ++g_last_id;
    }
    port->callback(port->refcon, 0, kIOMessageSystemWillSleep, reinterpret_cast<void*>(id));
  } else {
    {
      std::lock_guard lock(g_mutex);
      g_pending_sleep = 0;
    }
    port->callback(port->refcon, 0, kIOMessageSystemHasPoweredOn, nullptr);
    retake_inhibitor(port->bus);
  }
}

// How often the watcher looks whether its bus is still there (no message is
// sent for that) and, while it is away, whether it is back.
constexpr guint kBusCheckMs = 1000;

void listen(IONotificationPort* port) {
  // Signals are dispatched in the context that is the thread's default at subscription.
  g_main_context_push_thread_default(port->context);
  g_dbus_connection_signal_subscribe(port->bus, x11::logind::kService, x11::logind::kManager, "PrepareForSleep",
                                     x11::logind::kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_prepare_for_sleep, port,
                                     nullptr);
  g_main_context_pop_thread_default(port->context);
}

bool register_again(IONotificationPort* port) {
  GDBusConnection* bus = x11::logind::system_bus();
  if (!bus) return false;
  int fd = x11::logind::take_sleep_delay_inhibitor(bus);
  if (fd < 0) return false;  // the bus, but no logind on it yet
  {
    std::lock_guard lock(g_mutex);
    if (g_inhibitor >= 0) close(g_inhibitor);
    g_inhibitor = fd;
  }
  port->bus = bus;
  listen(port);
  return true;
}

// A restart of the system bus ends our connection: say so once, and register
// again once the bus and logind are back.
gboolean on_bus_check(gpointer data) {
  auto* port = static_cast<IONotificationPort*>(data);
  if (!port->bus_gone) {
    if (!g_dbus_connection_is_closed(port->bus)) return G_SOURCE_CONTINUE;
    port->bus_gone = true;
    std::fputs("[glimra] sleep watcher: the system bus went away; listening again once it is back\n", stderr);
    // What was held on the old connection went with it.
    std::lock_guard lock(g_mutex);
    if (g_inhibitor >= 0) close(g_inhibitor);
    g_inhibitor = -1;
    return G_SOURCE_CONTINUE;
  }
  if (!register_again(port)) return G_SOURCE_CONTINUE;
  port->bus_gone = false;
  std::fputs("[glimra] sleep watcher: the system bus is back\n", stderr);
  return G_SOURCE_CONTINUE;
}

void PowerSource::attach(GMainContext* context) {
  if (port->subscribed) return;
  port->subscribed = true;
  port->context = context;
  listen(port);
  GSource* check = g_timeout_source_new(kBusCheckMs);
  g_source_set_callback(check, on_bus_check, port, nullptr);
  g_source_attach(check, context);
  g_source_unref(check);
}

}  // namespace

io_connect_t IORegisterForSystemPower(void* refcon, IONotificationPortRef* the_port_ref,
                                      IOServiceInterestCallback callback, io_object_t* notifier) {
  if (!callback || !the_port_ref) return 0;
  GDBusConnection* bus = x11::logind::system_bus();
  std::string missing;
  int fd = x11::logind::take_sleep_delay_inhibitor(bus, &missing);
  if (fd < 0) {
    // The watcher's own line names no Linux service: say what this system lacks.
    std::fprintf(stderr, "[glimra] %s: sleep and wake are not followed\n", missing.c_str());
    return 0;
  }
  {
    std::lock_guard lock(g_mutex);
    if (g_inhibitor >= 0) close(g_inhibitor);
    g_inhibitor = fd;
  }
  // The registration lives for the rest of the process.
  auto* port = new IONotificationPort();
  port->bus = bus;
  port->refcon = refcon;
  port->callback = callback;
  *the_port_ref = port;
  if (notifier) *notifier = 1;
  return kRootPowerPort;
}

IOReturn IOAllowPowerChange(io_connect_t kernel_port, intptr_t notification_id) {
  if (kernel_port != kRootPowerPort) return kIOReturnBadArgument;
  std::lock_guard lock(g_mutex);
  if (notification_id == 0 || notification_id != g_pending_sleep) return kIOReturnBadArgument;
  g_pending_sleep = 0;
  if (g_inhibitor >= 0) {
    close(g_inhibitor);
    g_inhibitor = -1;
  }
  return kIOReturnSuccess;
}

CFRunLoopSourceRef IONotificationPortGetRunLoopSource(IONotificationPortRef notify) {
  return notify ? &notify->source : nullptr;
}

}  // namespace host
