/*
 * Simulates CoreGraphics event taps: CGEventTapCreate keeps the newest tap, CGEventTapEnable
 * switches it on or off, and tests push events or disable notices into its callback. State sits
 * behind one mutex, and callbacks are called only after it is released, so they may call back into
 * these functions.
 */
#include "host/sim/sim_event_tap.h"

#include <cstdio>
#include <mutex>

#include "host/sim/sim_log.h"
#include "host/sim/sim_run_loop.h"

namespace host {
namespace {

struct SimTap : CFObject {
  SimTap(CGEventMask event_mask, CGEventTapCallBack tap_callback, void* info)
      : CFObject(Kind::Other), mask(event_mask), callback(tap_callback), user_info(info) {}
  CGEventMask mask;
  CGEventTapCallBack callback;
  void* user_info;
  // A new tap starts switched off, so nothing is delivered until CGEventTapEnable(tap, true).
  bool enabled = false;
};

std::mutex g_mutex;
bool g_tap_available = true;
bool g_source_available = true;
const SimTap* g_tap = nullptr;  // the newest; taps live for the process, as the system's do

// Null for any port that is not a tap made here, which makes CGEventTapEnable ignore it and
// CFMachPortCreateRunLoopSource refuse it.
SimTap* tap_of(CFMachPortRef port) { return const_cast<SimTap*>(dynamic_cast<const SimTap*>(port)); }

std::string hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

}  // namespace

CFMachPortRef CGEventTapCreate(CGEventTapLocation location, CGEventTapPlacement placement, CGEventTapOptions options,
                               CGEventMask events_of_interest, CGEventTapCallBack callback, void* user_info) {
  sim::record_call("CGEventTapCreate " + std::to_string(location) + " " + std::to_string(placement) + " " +
                   std::to_string(options) + " " + hex(events_of_interest));
  std::lock_guard lock(g_mutex);
  // The call is recorded before this check, so a refused creation still shows in the log.
  if (!g_tap_available) return nullptr;
  g_tap = new SimTap(events_of_interest, callback, user_info);
  return g_tap;
}

void CGEventTapEnable(CFMachPortRef tap, bool enable) {
  sim::record_call(std::string("CGEventTapEnable ") + (enable ? "true" : "false"));
  std::lock_guard lock(g_mutex);
  if (SimTap* t = tap_of(tap)) t->enabled = enable;
}

CFRunLoopSourceRef CFMachPortCreateRunLoopSource(CFAllocatorRef, CFMachPortRef port, CFIndex order) {
  sim::record_call("CFMachPortCreateRunLoopSource " + std::to_string(order));
  std::lock_guard lock(g_mutex);
  if (!g_source_available || !tap_of(port)) return nullptr;
  return new sim::SimRunLoopSource("event-tap");
}


namespace sim {

void set_event_tap_available(bool available) {
  std::lock_guard lock(g_mutex);
  g_tap_available = available;
}

void set_tap_run_loop_source_available(bool available) {
  std::lock_guard lock(g_mutex);
  g_source_available = available;
}

bool deliver_input_event(const CGEvent& event) {
  CGEventTapCallBack callback = nullptr;
  void* user_info = nullptr;
  {
    std::lock_guard lock(g_mutex);
    // Types of 64 and above would shift past the 64-bit mask, so they are refused before the bit
    // test; a key down (10) reaches a tap whose mask is 0x400.
    if (!g_tap || !g_tap->enabled || event.type >= 64 || !(g_tap->mask & CGEventMaskBit(event.type))) return false;
    callback = g_tap->callback;
    user_info = g_tap->user_info;
  }
  // The callback gets a mutable copy, so the caller's const event is never changed; the proxy is
  // null.
  CGEvent copy = event;
  callback(nullptr, copy.type, &copy, user_info);
  return true;
}

void disable_event_tap(CGEventType notice) {
  CGEventTapCallBack callback = nullptr;
  void* user_info = nullptr;
  {
    std::lock_guard lock(g_mutex);
    if (!g_tap) return;
    tap_of(g_tap)->enabled = false;
    callback = g_tap->callback;
    user_info = g_tap->user_info;
  }
  // Delivered whatever the tap's mask is and even when the tap was already off.
  CGEvent event{notice};
  callback(nullptr, notice, &event, user_info);
}

bool event_tap_enabled() {
  std::lock_guard lock(g_mutex);
  return g_tap && g_tap->enabled;
}

void reset_event_tap() {
  std::lock_guard lock(g_mutex);
  // Forgets the tap without freeing it, so deliveries return false until a new tap is created.
  g_tap = nullptr;
  g_tap_available = true;
  g_source_available = true;
}

}  // namespace sim
}  // namespace host
