/*
 * Opens one X connection lazily and only once, enabling Xlib threading first.
 */
#include "host/x11/x_display.h"

#include <mutex>

namespace host::x11 {

Display* shared_display() {
  static Display* display = [] {
    XInitThreads();
    return XOpenDisplay(nullptr);
  }();
  return display;
}

}  // namespace host::x11
