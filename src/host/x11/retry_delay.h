#pragma once

#include <chrono>

namespace host::x11 {

// When to try again something that is missing (a bus, a service): at once the first time, then
// after a delay that doubles with each failure up to a ceiling, so that a long absence costs a
// try a minute rather than one each time someone asks.
class RetryDelay {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr std::chrono::milliseconds kFirst{1000};
  static constexpr std::chrono::milliseconds kCeiling{60000};

  bool due(Clock::time_point now) const { return now >= m_next; }
  void failed(Clock::time_point now) {
    m_next = now + m_delay;
    m_delay = std::min(m_delay * 2, std::chrono::milliseconds(kCeiling));
  }
  void succeeded() { *this = RetryDelay(); }

 private:
  Clock::time_point m_next{};
  std::chrono::milliseconds m_delay{kFirst};
};

}  // namespace host::x11
