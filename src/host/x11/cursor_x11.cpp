// The pointer hide count on X11: XFixes hides the pointer for this client on
// the count's 0 -> 1 step and shows it on 1 -> 0.
#include <X11/extensions/Xfixes.h>

#include <mutex>

#include "host/core_graphics.h"
#include "host/x11/x_display.h"

namespace host {
namespace {

constexpr CGDirectDisplayID kMainDisplay = 1;

std::mutex g_mutex;
int g_hides = 0;

bool xfixes_ready(Display* display) {
  static bool ready = [display] {
    int event_base = 0, error_base = 0;
    return display && XFixesQueryExtension(display, &event_base, &error_base);
  }();
  return ready;
}

}  // namespace

CGDirectDisplayID CGMainDisplayID() { return kMainDisplay; }

CGError CGDisplayHideCursor(CGDirectDisplayID display) {
  if (display != kMainDisplay) return kCGErrorFailure;
  Display* x = x11::shared_display();
  std::lock_guard lock(g_mutex);
  if (++g_hides == 1 && xfixes_ready(x)) {
    XFixesHideCursor(x, DefaultRootWindow(x));
    XFlush(x);
  }
  return kCGErrorSuccess;
}

CGError CGDisplayShowCursor(CGDirectDisplayID display) {
  if (display != kMainDisplay) return kCGErrorFailure;
  Display* x = x11::shared_display();
  std::lock_guard lock(g_mutex);
  if (g_hides == 0) return kCGErrorSuccess;
  if (--g_hides == 0 && xfixes_ready(x)) {
    XFixesShowCursor(x, DefaultRootWindow(x));
    XFlush(x);
  }
  return kCGErrorSuccess;
}

bool CGCursorIsVisible() {
  std::lock_guard lock(g_mutex);
  return g_hides == 0;
}

}  // namespace host
