#pragma once

#include <cstdint>

#include "host/event_tap.h"

namespace host {

// An input event in macOS's shape, with the fields the program reads; both host
// builds hand these to the tap's callback.
struct CGEvent {
  CGEventType type = 0;
  CGEventFlags flags = 0;
  int64_t click_state = 0;
  int64_t key_code = 0;
  int64_t point_delta_axis1 = 0;
  int64_t line_delta_axis1 = 0;
};

}  // namespace host
