#pragma once

// When the overlay may raise itself over the window that stands above it.
// Popups, menus and full-screen windows come above the overlay once and are
// raised over; a window that keeps itself on top (another overlay, a
// stay-on-top player) would raise itself again at once, and two such windows
// would restack each other without end. So the overlay gives way to a window
// that came back above it too often, for a while, and raises no more than a
// few times a second in all, whatever the windows do.
#include <chrono>
#include <cstddef>
#include <deque>
#include <unordered_map>

namespace host::x11 {

class RaisePolicy {
 public:
  using Clock = std::chrono::steady_clock;
  using WindowId = unsigned long;

  struct Limits {
    int raises_before_yielding = 3;              // over one window, within `window`
    Clock::duration window = std::chrono::seconds(2);
    Clock::duration yield_for = std::chrono::seconds(10);
    int raises_per_second = 10;                  // over all windows together
  };

  RaisePolicy() = default;
  explicit RaisePolicy(Limits limits) : m_limits(limits) {}

  // Whether the overlay may raise itself over `above` now; a yes is counted
  // as a raise.
  bool may_raise_over(WindowId above, Clock::time_point now);

  // The window is gone (unmapped or destroyed): it starts afresh if it comes back.
  void forget(WindowId window) { m_windows.erase(window); }

  // Whether the overlay is giving way to this window at the moment.
  bool yielding_to(WindowId window, Clock::time_point now) const;

  std::size_t tracked_windows() const { return m_windows.size(); }

 private:
  struct Record {
    std::deque<Clock::time_point> raises;
    Clock::time_point yield_until{};
  };
  void prune(Clock::time_point now);

  Limits m_limits;
  std::unordered_map<WindowId, Record> m_windows;
  std::deque<Clock::time_point> m_recent;  // every raise in the last second
};

}  // namespace host::x11
