#include "host/x11/click_counter.h"

#include <cstdlib>

namespace host::x11 {

int64_t ClickCounter::press(uint32_t button, uint32_t time, int x, int y) {
  bool follows = m_count > 0 && button == m_button && uint32_t(time - m_time) <= m_settings.time_ms &&
                 std::abs(x - m_x) <= m_settings.distance && std::abs(y - m_y) <= m_settings.distance;
  m_count = follows ? m_count + 1 : 1;
  m_button = button;
  m_time = time;
  m_x = x;
  m_y = y;
  return m_count;
}

int64_t ClickCounter::release(uint32_t button) const { return button == m_button && m_count > 0 ? m_count : 1; }

}  // namespace host::x11
