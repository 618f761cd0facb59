#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/common/cg_event.h"
#include "host/x11/click_counter.h"

namespace host::x11 {

// Turns what XInput2 reports (raw keys by server key code, logical buttons,
// scroll) into macOS events, with Linux's conventions mapped onto macOS's:
// Control is the shortcut modifier (Command), Alt is Option, Super is Control,
// and Print Screen is the screenshot shortcut.
class InputTranslator {
 public:
  // Server key code -> the flag it holds (0: a modifier with no flag, such as
  // Caps Lock), as the keyboard's modifier mapping says.
  using ModifierKeys = std::map<uint32_t, CGEventFlags>;
  // What each modifier slot holds (Shift, Lock, Control, Mod1..Mod5 in X's
  // order) with the key's symbol names: the flags of a layout and its options.
  struct ModifierSlotKey {
    int slot;
    uint32_t x_keycode;
    std::vector<std::string> keysyms;
  };
  static ModifierKeys modifier_keys_from(const std::vector<ModifierSlotKey>& slots);

  explicit InputTranslator(ClickSettings settings = {});
  void set_click_settings(ClickSettings settings) { m_clicks.set_settings(settings); }
  // Modifiers then follow the layout: Caps Lock as Control is Command.
  void set_modifier_keys(ModifierKeys keys);
  // A device went away: what it held is up.
  void forget_device(int device);

  // A key went down on a device: its key-down event, or none for modifier
  // keys (macOS reports them as flag changes) and keys macOS does not report.
  std::optional<CGEvent> key_press(int device, uint32_t x_keycode);
  void key_release(int device, uint32_t x_keycode);
  // One auto-repeat of a held key, with the modifiers held now.
  std::optional<CGEvent> key_repeat(uint32_t x_keycode) const;
  // Whether a held key repeats at all (modifiers do not).
  bool is_modifier(uint32_t x_keycode) const { return m_modifier_keys.count(x_keycode) > 0; }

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

  ClickCounter m_clicks;
  ModifierKeys m_modifier_keys;
  std::set<std::pair<int, uint32_t>> m_held_modifiers;  // (device, server key code)
  std::map<int, double> m_scroll_remainder;             // points not yet reported, per device
};

}  // namespace host::x11
