#pragma once

#include <cstdint>

namespace host::x11 {

// The desktop's double-click settings.
struct ClickSettings {
  uint32_t time_ms = 400;  // GTK's defaults, used without a settings daemon
  int distance = 5;
};

// Counts presses of one button that follow each other within the double-click
// time and distance, as the click state of macOS mouse events does.
class ClickCounter {
 public:
  explicit ClickCounter(ClickSettings settings = {}) : m_settings(settings) {}

  // The click state of this press (1 for a single click, 2 for the second of a
  // double click, ...). time is the server's millisecond clock, which wraps.
  int64_t press(uint32_t button, uint32_t time, int x, int y);
  // The click state of the release: that of the button's last press.
  int64_t release(uint32_t button) const;

  void set_settings(ClickSettings settings) { m_settings = settings; }

 private:
  ClickSettings m_settings;
  uint32_t m_button = 0;
  uint32_t m_time = 0;
  int m_x = 0;
  int m_y = 0;
  int64_t m_count = 0;
};

}  // namespace host::x11
