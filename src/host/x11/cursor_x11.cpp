// The pointer hide count on X11: the pointer is hidden on the count's 0 -> 1
// step and shown on 1 -> 0, through the watchdog that owns the XFixes hide.
#include <mutex>

#include "host/core_graphics.h"
#include "host/x11/pointer_watchdog.h"

namespace host {
namespace {

constexpr CGDirectDisplayID kMainDisplay = 1;

std::mutex g_mutex;
int g_hides = 0;

}  // namespace

CGDirectDisplayID CGMainDisplayID() { return kMainDisplay; }

CGError CGDisplayHideCursor(CGDirectDisplayID display) {
  if (display != kMainDisplay) return kCGErrorFailure;
  std::lock_guard lock(g_mutex);
  if (++g_hides == 1) x11::set_pointer_hidden(true);
  return kCGErrorSuccess;
}

CGError CGDisplayShowCursor(CGDirectDisplayID display) {
  if (display != kMainDisplay) return kCGErrorFailure;
  std::lock_guard lock(g_mutex);
  if (g_hides == 0) return kCGErrorSuccess;
  if (--g_hides == 0) x11::set_pointer_hidden(false);
  return kCGErrorSuccess;
}

bool CGCursorIsVisible() {
  std::lock_guard lock(g_mutex);
  return g_hides == 0;
}

}  // namespace host
