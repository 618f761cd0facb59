#pragma once

#include <optional>

namespace host::x11 {

struct PointerPoint {
  double x = 0;
  double y = 0;
};

// The pointer's position on the screen's root window, in physical pixels, read on a connection
// to the X server that belongs to the calling thread: opened on its first call there and kept
// for the thread's life. A worker that asks many times a second so needs neither the main
// thread nor a lock shared with other threads. Nothing when there is no display or no pointer.
std::optional<PointerPoint> pointer_on_thread_connection();

}  // namespace host::x11
