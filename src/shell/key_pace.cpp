/*
 * Token bucket: elapsed time refills tokens up to the burst (50 ms at 100 a second adds 5), and
 * each admitted press spends one.
 */
#include "shell/key_pace.h"

#include <algorithm>

namespace shell {

bool KeyPace::admit(int64_t now_us) {
  if (m_last_us >= 0 && now_us > m_last_us) {
    m_tokens = std::min(m_burst, m_tokens + double(now_us - m_last_us) * m_rate / 1e6);
  }
  // A clock that steps back refills nothing until it passes the latest time seen.
  m_last_us = std::max(m_last_us, now_us);
  if (m_tokens < 1) return false;
  m_tokens -= 1;
  return true;
}

}  // namespace shell
