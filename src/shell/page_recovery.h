#pragma once

#include <chrono>
#include <deque>

namespace shell {

// Decides whether a page whose web process ended is loaded again: a page
// that keeps ending (three times within a minute) would only burn the machine,
// so from then on it stays gone, until its window is opened anew.
class ReloadBudget {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kEndsAllowed = 3;
  static constexpr std::chrono::seconds kPeriod{60};

  // Records one end at `now`; true when the page may be loaded again.
  bool allow_reload(Clock::time_point now);
  bool exhausted() const { return m_exhausted; }
  // The page was opened anew: the ends before count no longer.
  void reset();

 private:
  std::deque<Clock::time_point> m_ends;
  bool m_exhausted = false;
};

}  // namespace shell
