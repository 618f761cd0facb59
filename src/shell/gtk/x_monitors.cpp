/*
 * Lists the X server's active RandR monitors as Monitor values with the same scale for each,
 * skipping any with zero or negative size. A missing display or a server below RandR 1.5 yields an
 * empty list.
 */
#include "shell/gtk/x_monitors.h"

#include <X11/extensions/Xrandr.h>

namespace shell::gtk {

std::vector<Monitor> x_monitors(Display* display, double scale) {
  std::vector<Monitor> list;
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!display || !XRRQueryExtension(display, &event_base, &error_base) ||
      !XRRQueryVersion(display, &major, &minor) || major < 1 || (major == 1 && minor < 5)) {
    return list;
  }
  int count = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
  for (int i = 0; i < count; ++i) {
    const XRRMonitorInfo& m = monitors[i];
    if (m.width <= 0 || m.height <= 0) continue;
    // A monitor without a name atom gets an empty name; the atom's string is copied into the
    // Monitor and then freed.
    char* name = m.name != None ? XGetAtomName(display, m.name) : nullptr;
    list.push_back(Monitor{name ? name : "", PhysicalPosition{m.x, m.y},
                           PhysicalSize{uint32_t(m.width), uint32_t(m.height)}, scale});
    if (name) XFree(name);
  }
  if (monitors) XRRFreeMonitors(monitors);
  return list;
}

}  // namespace shell::gtk
