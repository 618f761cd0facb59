#include "host/common/cg_event.h"

namespace host {

int64_t CGEventGetIntegerValueField(CGEventRef event, CGEventField field) {
  if (!event) return 0;
  switch (field) {
    case kCGMouseEventClickState:
      return event->click_state;
    case kCGKeyboardEventKeycode:
      return event->key_code;
    case kCGScrollWheelEventDeltaAxis1:
      return event->line_delta_axis1;
    case kCGScrollWheelEventPointDeltaAxis1:
      return event->point_delta_axis1;
    default:
      return 0;
  }
}

CGEventFlags CGEventGetFlags(CGEventRef event) { return event ? event->flags : 0; }

}  // namespace host
