// The power-assertion summary from logind's inhibitors: "idle" blockers keep
// the display awake (a playing video takes one), "sleep" blockers keep the
// system awake.
#include <string>

#include "host/io_pm_assertions.h"
#include "host/x11/logind.h"

namespace host {
namespace {

bool inhibits(const char* what, const std::string& kind) {
  std::string list = std::string(":") + what + ":";
  return list.find(":" + kind + ":") != std::string::npos;
}

}  // namespace

IOReturn IOPMCopyAssertionsStatus(CFDictionaryRef* assertions_status) {
  if (!assertions_status) return kIOReturnBadArgument;
  GDBusConnection* bus = x11::logind::system_bus();
  if (!bus) return kIOReturnError;
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, x11::logind::kService, x11::logind::kPath, x11::logind::kManager,
                                                "ListInhibitors", nullptr, G_VARIANT_TYPE("(a(ssssuu))"),
                                                G_DBUS_CALL_FLAGS_NONE, x11::logind::kCallTimeoutMs, nullptr, &error);
  if (error) g_error_free(error);
  if (!reply) return kIOReturnError;
  int64_t idle = 0, sleep = 0;
  GVariantIter* inhibitors = nullptr;
  g_variant_get(reply, "(a(ssssuu))", &inhibitors);
  const char *what = nullptr, *who = nullptr, *why = nullptr, *mode = nullptr;
  guint32 uid = 0, pid = 0;
  while (g_variant_iter_next(inhibitors, "(&s&s&s&suu)", &what, &who, &why, &mode, &uid, &pid)) {
    if (std::string(mode) != "block") continue;
    if (inhibits(what, "idle")) ++idle;
    if (inhibits(what, "sleep")) ++sleep;
  }
  g_variant_iter_free(inhibitors);
  g_variant_unref(reply);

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
