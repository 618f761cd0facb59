/*
 * Counts the recent ends of a page's web process and refuses the reload once too many fall within
 * the period.
 */
#include "shell/page_recovery.h"

namespace shell {

bool ReloadBudget::allow_reload(Clock::time_point now) {
  if (m_exhausted) return false;
  m_ends.push_back(now);
  while (now - m_ends.front() >= kPeriod) m_ends.pop_front();
  // With three allowed, the third end inside sixty seconds fills the deque to 3, so that call
  // already returns false.
  if (int(m_ends.size()) >= kEndsAllowed) m_exhausted = true;
  return !m_exhausted;
}

void ReloadBudget::reset() {
  m_ends.clear();
  m_exhausted = false;
}

}  // namespace shell
