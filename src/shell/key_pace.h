#pragma once

#include <cstdint>

namespace shell {

// Admits key presses at a person's pace: typing and key autorepeat stay well
// under the rate, with a burst on top; a flood beyond it is refused. A token
// bucket: `rate` presses a second, up to `burst` saved up.
class KeyPace {
 public:
  static constexpr double kPressesPerSecond = 100;
  static constexpr double kBurst = 100;

  explicit KeyPace(double rate = kPressesPerSecond, double burst = kBurst)
      : m_rate(rate), m_burst(burst), m_tokens(burst) {}

  // Whether a press at `now_us` (a monotonic clock, microseconds) goes on.
  bool admit(int64_t now_us);

 private:
  double m_rate;
  double m_burst;
  double m_tokens;
  int64_t m_last_us = -1;
};

}  // namespace shell
