#include "host/x11/thread_pointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace host::x11 {
namespace {

// One thread's connection and the pointer device it reads (the client pointer, the one the
// core protocol and GDK report), or none when the server has no XInput 2.
struct ThreadConnection {
  Display* display = nullptr;
  int pointer_device = -1;

  ThreadConnection() {
    display = XOpenDisplay(nullptr);
    if (!display) return;
    int opcode = 0, event = 0, error = 0, major = 2, minor = 0;
    if (XQueryExtension(display, "XInputExtension", &opcode, &event, &error) &&
        XIQueryVersion(display, &major, &minor) == Success) {
      int device = -1;
      if (XIGetClientPointer(display, None, &device)) pointer_device = device;
    }
  }
  // The thread ends only with the process, so the connection is never closed: the server
  // closes it then.
};

}  // namespace

std::optional<PointerPoint> pointer_on_thread_connection() {
  thread_local ThreadConnection connection;
  Display* display = connection.display;
  if (!display) return std::nullopt;
  Window root = DefaultRootWindow(display), child = 0, under = 0;
  if (connection.pointer_device >= 0) {
    // XInput 2 keeps the fraction of a pixel that precise devices report.
    double root_x = 0, root_y = 0, window_x = 0, window_y = 0;
    XIButtonState buttons{};
    XIModifierState modifiers{};
    XIGroupState group{};
    Bool same_screen = XIQueryPointer(display, connection.pointer_device, root, &under, &child, &root_x, &root_y,
                                      &window_x, &window_y, &buttons, &modifiers, &group);
    XFree(buttons.mask);
    if (!same_screen) return std::nullopt;
    return PointerPoint{root_x, root_y};
  }
  int root_x = 0, root_y = 0, window_x = 0, window_y = 0;
  unsigned int mask = 0;
  if (!XQueryPointer(display, root, &under, &child, &root_x, &root_y, &window_x, &window_y, &mask)) return std::nullopt;
  return PointerPoint{double(root_x), double(root_y)};
}

}  // namespace host::x11
