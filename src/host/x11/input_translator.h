#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "host/common/cg_event.h"
#include "host/x11/click_counter.h"

namespace host::x11 {

// Turns what XInput2 reports (raw keys by server key code, logical buttons,
// scroll) into macOS events, with Linux's conventions mapped onto macOS's:
// Control is the shortcut modifier (Command), Alt is Option, Super is Control,
// and Print Screen is the screenshot shortcut.
class InputTranslator {
 public:
  explicit InputTranslator(ClickSettings settings = {}) : m_clicks(settings) {}
  void set_click_settings(ClickSettings settings) { m_clicks.set_settings(settings); }

  // A key went down on a device: its key-down event, or none for modifier
  // keys (macOS reports them as flag changes) and keys macOS does not report.
  std::optional<CGEvent> key_press(int device, uint32_t x_keycode);
  void key_release(int device, uint32_t x_keycode);
  // One auto-repeat of a held key, with the modifiers held now.
  std::optional<CGEvent> key_repeat(uint32_t x_keycode) const;
  // Whether a held key repeats at all (modifiers do not).
  static bool is_modifier(uint32_t x_keycode);

  // A logical button went down or up (1 left, 2 middle, 3 right, 8 and up
  // extra buttons); wheel buttons go to wheel_button. x, y: the pointer.
  std::optional<CGEvent> button_press(uint32_t button, uint32_t time, int x, int y);
  std::optional<CGEvent> button_release(uint32_t button);
  // A press of wheel button 4 (up), 5 (down), 6 (left) or 7 (right).
  CGEvent wheel_button(uint32_t button) const;
  // Smooth scrolling in scroll units as X counts them (positive: down);
  // vertical is none for a purely horizontal movement.
  CGEvent smooth_scroll(int device, std::optional<double> vertical_units);

  CGEventFlags flags() const;

 private:
  CGEvent with_flags(CGEventType type) const;
  bool held(uint32_t left, uint32_t right) const;

  ClickCounter m_clicks;
  std::set<std::pair<int, uint32_t>> m_held_modifiers;  // (device, evdev code)
  std::map<int, double> m_scroll_remainder;             // points not yet reported, per device
};

}  // namespace host::x11
