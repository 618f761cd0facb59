// The power-assertion summary: the display is kept awake by the session's
// screen-saver inhibitors (where browsers and video players take theirs) and
// by logind's "idle" blockers; "sleep" blockers keep the system awake. A
// source that is absent asserts nothing.
#include <string>

#include "host/io_pm_assertions.h"
#include "host/x11/logind.h"
#include "host/x11/session_inhibitors.h"

namespace host {
namespace {

// Wrapping both in colons matches whole entries only: "sleep:idle" becomes ":sleep:idle:", which
// contains ":idle:".
bool inhibits(const char* what, const std::string& kind) {
  std::string list = std::string(":") + what + ":";
  return list.find(":" + kind + ":") != std::string::npos;
}

// Adds to the counts passed in; a missing bus or failed call leaves them as they were.
void count_logind_inhibitors(int64_t& idle, int64_t& sleep) {
  GDBusConnection* bus = x11::logind::system_bus();
  if (!bus) return;
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, x11::logind::kService, x11::logind::kPath, x11::logind::kManager,
                                                "ListInhibitors", nullptr, G_VARIANT_TYPE("(a(ssssuu))"),
                                                G_DBUS_CALL_FLAGS_NONE, x11::logind::kCallTimeoutMs, nullptr, &error);
  if (error) g_error_free(error);
  if (!reply) return;
  GVariantIter* inhibitors = nullptr;
  g_variant_get(reply, "(a(ssssuu))", &inhibitors);
  const char *what = nullptr, *who = nullptr, *why = nullptr, *mode = nullptr;
  guint32 uid = 0, pid = 0;
  // The &s strings borrow from reply, which is only released after the loop.
  while (g_variant_iter_next(inhibitors, "(&s&s&s&suu)", &what, &who, &why, &mode, &uid, &pid)) {
    // Delay-mode inhibitors only postpone, so only block mode counts.
    if (std::string(mode) != "block") continue;
    if (inhibits(what, "idle")) ++idle;
    if (inhibits(what, "sleep")) ++sleep;
  }
  g_variant_iter_free(inhibitors);
  g_variant_unref(reply);
}

}  // namespace

IOReturn IOPMCopyAssertionsStatus(CFDictionaryRef* assertions_status) {
  // A null out-pointer is rejected before any bus is asked.
  if (!assertions_status) return kIOReturnBadArgument;
  // The session's count is the starting value, and logind's idle blockers are added onto it.
  int64_t idle = x11::session_idle_inhibitors(), sleep = 0;
  count_logind_inhibitors(idle, sleep);

  // Both display and user-idle keys carry the same idle count, each in its own number object.
  CFNumberRef display = cf::make_number(idle);
  CFNumberRef user_idle = cf::make_number(idle);
  CFNumberRef system = cf::make_number(sleep);
  *assertions_status = cf::make_dictionary({{"PreventUserIdleDisplaySleep", display},
                                            {"PreventUserIdleSystemSleep", user_idle},
                                            {"PreventSystemSleep", system}});
  CFRelease(display);
  CFRelease(user_idle);
  CFRelease(system);
  return kIOReturnSuccess;
}

}  // namespace host
