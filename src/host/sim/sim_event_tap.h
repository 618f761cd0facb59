#pragma once

#include <cstdint>

#include "host/common/cg_event.h"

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
