/*
 * Translates a Shortcut into X terms: its modifier flags into an X modifier mask, its key into an
 * X keycode checked against the display's range, and both into a readable chord name.
 */
#include "shell/gtk/shortcut_chord.h"

#include <X11/XKBlib.h>

#include "shell/key_codes.h"

namespace shell::gtk {

unsigned x_modifier_mask(const Modifiers& m) {
  return (m.control ? Mod4Mask : 0u) | (m.shift ? ShiftMask : 0u) | (m.alt ? Mod1Mask : 0u) |
         (m.super ? ControlMask : 0u);
}

std::optional<int> x_keycode_of(Display* display, uint32_t key_code) {
  int min = 8, max = 255;
  if (display) XDisplayKeycodes(display, &min, &max);
  uint32_t code = x_keycode_from_key(key_code);
  // With no display the range 8 to 255 is assumed; codes outside it give nothing.
  if (key_code > 255 || code < uint32_t(min) || code > uint32_t(max)) return std::nullopt;
  return int(code);
}

std::string chord_name(Display* display, const Shortcut& shortcut) {
  unsigned mask = x_modifier_mask(shortcut.modifiers);
  std::string name;
  if (mask & Mod4Mask) name += "Super+";
  if (mask & ControlMask) name += "Ctrl+";
  if (mask & Mod1Mask) name += "Alt+";
  if (mask & ShiftMask) name += "Shift+";
  std::string key = "key " + std::to_string(shortcut.key_code);
  if (auto code = x_keycode_of(display, shortcut.key_code); code && display) {
    KeySym sym = XkbKeycodeToKeysym(display, KeyCode(*code), 0, 0);
    if (const char* text = sym != NoSymbol ? XKeysymToString(sym) : nullptr) {
      key = text;
      // Takes the key's group 0, level 0 symbol, so a letter key reads as "c" and is shown as "C".
      if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z') key[0] = char(key[0] - 'a' + 'A');
    }
  }
  return name + key;
}

}  // namespace shell::gtk
