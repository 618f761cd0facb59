#pragma once

#include <X11/Xlib.h>

#include <vector>

#include "shell/types.h"

namespace shell::gtk {

// The monitors the X server reports (RandR 1.5), physical pixels, each with `scale`, which X11
// applies to the whole screen. They include the monitors made with `xrandr --setmonitor` (a
// split ultrawide or tiled screen) that GDK leaves out, since they have no output of their own.
// Empty when the server has no RandR 1.5.
std::vector<Monitor> x_monitors(Display* display, double scale);

}  // namespace shell::gtk
