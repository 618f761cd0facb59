#include "host/x11/raise_policy.h"

#include <iterator>

namespace host::x11 {

bool RaisePolicy::yielding_to(WindowId window, Clock::time_point now) const {
  auto it = m_windows.find(window);
  return it != m_windows.end() && now < it->second.yield_until;
}

bool RaisePolicy::may_raise_over(WindowId above, Clock::time_point now) {
  prune(now);
  if (int(m_recent.size()) >= m_limits.raises_per_second) return false;
  Record& record = m_windows[above];
  if (now < record.yield_until) return false;
  while (!record.raises.empty() && now - record.raises.front() >= m_limits.window) record.raises.pop_front();
  if (int(record.raises.size()) >= m_limits.raises_before_yielding) {
    // It came back above the overlay every time: it keeps itself on top.
    record.raises.clear();
    record.yield_until = now + m_limits.yield_for;
    return false;
  }
  record.raises.push_back(now);
  m_recent.push_back(now);
  return true;
}

void RaisePolicy::prune(Clock::time_point now) {
  while (!m_recent.empty() && now - m_recent.front() >= std::chrono::seconds(1)) m_recent.pop_front();
  // Windows that were raised over long ago and are not being given way to
  // are forgotten, so the table stays as small as the set of live fighters.
  for (auto it = m_windows.begin(); it != m_windows.end();) {
    const Record& r = it->second;
    bool stale = now >= r.yield_until && (r.raises.empty() || now - r.raises.back() >= m_limits.window);
    it = stale ? m_windows.erase(it) : std::next(it);
  }
}

}  // namespace host::x11
