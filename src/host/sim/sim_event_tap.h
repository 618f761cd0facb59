#pragma once

#include <cstdint>

#include "host/event_tap.h"

namespace host {

// An input event of the simulation, with the fields the program reads.
struct CGEvent {
  CGEventType type = 0;
  CGEventFlags flags = 0;
  int64_t click_state = 0;
  int64_t key_code = 0;
  int64_t point_delta_axis1 = 0;
  int64_t line_delta_axis1 = 0;
};

}  // namespace host

// Control of the simulated event tap.
namespace host::sim {

// Whether CGEventTapCreate makes a tap (the Input Monitoring permission).
void set_event_tap_available(bool available);
void set_tap_run_loop_source_available(bool available);

// Hands the event to the newest tap's callback, as the system does, when the
// tap is switched on and listens to its type. True when it was delivered.
bool deliver_input_event(const CGEvent& event);

// The system switches the newest tap off and tells its callback with the notice.
void disable_event_tap(CGEventType notice);
bool event_tap_enabled();

// No tap, and taps available again.
void reset_event_tap();

}  // namespace host::sim
