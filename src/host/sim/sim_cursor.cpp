/*
 * Simulates the process's pointer hide count behind one mutex, with optional test actions run
 * around each hide. Only the simulated main display is accepted, and every call is recorded,
 * refused ones included.
 */
#include "host/core_graphics.h"
#include "host/sim/sim_cursor.h"
#include "host/sim/sim_log.h"

#include <mutex>

namespace host {
namespace {
std::mutex g_mutex;
int g_hides = 0;
std::function<void()> g_before_hide;
std::function<void()> g_after_hide;
}  // namespace

CGDirectDisplayID CGMainDisplayID() {
  sim::record_call("CGMainDisplayID");
  return sim::kSimMainDisplay;
}

CGError CGDisplayHideCursor(CGDirectDisplayID display) {
  sim::record_call("CGDisplayHideCursor " + std::to_string(display));
  if (display != sim::kSimMainDisplay) return kCGErrorFailure;
  // The action is copied under the lock and run outside it, so it may call hide_count,
  // CGCursorIsVisible or another hide without deadlocking on the non-recursive mutex.
  std::function<void()> before;
  {
    std::lock_guard lock(g_mutex);
    before = g_before_hide;
  }
  if (before) before();
  std::function<void()> after;
  {
    std::lock_guard lock(g_mutex);
    ++g_hides;
    after = g_after_hide;
  }
  if (after) after();
  return kCGErrorSuccess;
}

CGError CGDisplayShowCursor(CGDirectDisplayID display) {
  sim::record_call("CGDisplayShowCursor " + std::to_string(display));
  if (display != sim::kSimMainDisplay) return kCGErrorFailure;
  std::lock_guard lock(g_mutex);
  // Shows never take the count below zero: two shows after one hide leave it at 0.
  if (g_hides > 0) --g_hides;
  return kCGErrorSuccess;
}

bool CGCursorIsVisible() {
  sim::record_call("CGCursorIsVisible");
  std::lock_guard lock(g_mutex);
  return g_hides == 0;
}

namespace sim {
int hide_count() {
  std::lock_guard lock(g_mutex);
  return g_hides;
}
void reset_cursor() {
  std::lock_guard lock(g_mutex);
  g_hides = 0;
  g_before_hide = nullptr;
  g_after_hide = nullptr;
}
void set_before_hide(std::function<void()> action) {
  std::lock_guard lock(g_mutex);
  g_before_hide = std::move(action);
}
void set_after_hide(std::function<void()> action) {
  std::lock_guard lock(g_mutex);
  g_after_hide = std::move(action);
}
}  // namespace sim
}  // namespace host
