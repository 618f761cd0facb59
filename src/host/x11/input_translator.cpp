#include "host/x11/input_translator.h"

#include <cmath>

#include "host/x11/mac_key_codes.h"

namespace host::x11 {
namespace {

// A wheel step is one line; ten points make a line, as on macOS.
constexpr double kPointsPerLine = 10.0;

// The modifiers of a US keyboard without options, by position.
InputTranslator::ModifierKeys default_modifier_keys() {
  InputTranslator::ModifierKeys keys;
  const std::pair<uint32_t, CGEventFlags> table[] = {
      {evdev::kLeftCtrl, kCGEventFlagMaskCommand},  {evdev::kRightCtrl, kCGEventFlagMaskCommand},
      {evdev::kLeftShift, kCGEventFlagMaskShift},   {evdev::kRightShift, kCGEventFlagMaskShift},
      {evdev::kLeftAlt, kCGEventFlagMaskAlternate}, {evdev::kRightAlt, kCGEventFlagMaskAlternate},
      {evdev::kLeftMeta, kCGEventFlagMaskControl},  {evdev::kRightMeta, kCGEventFlagMaskControl},
      {evdev::kCapsLock, 0},
  };
  for (const auto& [code, flag] : table) keys[code + 8] = flag;
  return keys;
}

// The flag of a key in a Mod1..Mod5 slot, by what it types; none for the
// lock keys that live there (Num Lock).
std::optional<CGEventFlags> flag_of_symbols(const std::vector<std::string>& keysyms) {
  for (const auto& sym : keysyms) {
    if (sym == "Alt_L" || sym == "Alt_R" || sym == "Meta_L" || sym == "Meta_R" || sym == "ISO_Level3_Shift" ||
        sym == "Mode_switch") {
      return kCGEventFlagMaskAlternate;
    }
    if (sym == "Super_L" || sym == "Super_R" || sym == "Hyper_L" || sym == "Hyper_R") return kCGEventFlagMaskControl;
    if (sym == "Control_L" || sym == "Control_R") return kCGEventFlagMaskCommand;
    if (sym == "Shift_L" || sym == "Shift_R") return kCGEventFlagMaskShift;
  }
  return std::nullopt;
}

}  // namespace

InputTranslator::ModifierKeys InputTranslator::modifier_keys_from(const std::vector<ModifierSlotKey>& slots) {
  // X's slots: Shift, Lock, Control, then Mod1..Mod5 whose meaning the symbols give.
  ModifierKeys keys;
  for (const auto& key : slots) {
    if (key.x_keycode == 0) continue;
    std::optional<CGEventFlags> flag;
    if (key.slot == 0) flag = kCGEventFlagMaskShift;
    if (key.slot == 1) flag = 0;
    if (key.slot == 2) flag = kCGEventFlagMaskCommand;
    if (key.slot >= 3 && key.slot <= 7) flag = flag_of_symbols(key.keysyms);
    if (flag) keys[key.x_keycode] |= *flag;
  }
  return keys;
}

InputTranslator::InputTranslator(ClickSettings settings) : m_clicks(settings), m_modifier_keys(default_modifier_keys()) {}

void InputTranslator::set_modifier_keys(ModifierKeys keys) {
  m_modifier_keys = std::move(keys);
  // A key that is no modifier now holds nothing.
  std::erase_if(m_held_modifiers, [&](const auto& held) { return !m_modifier_keys.count(held.second); });
}

void InputTranslator::forget_device(int device) {
  std::erase_if(m_held_modifiers, [&](const auto& held) { return held.first == device; });
}

CGEventFlags InputTranslator::flags() const {
  CGEventFlags flags = 0;
  for (const auto& [device, keycode] : m_held_modifiers) {
    if (auto it = m_modifier_keys.find(keycode); it != m_modifier_keys.end()) flags |= it->second;
  }
  return flags;
}

CGEvent InputTranslator::with_flags(CGEventType type) const {
  CGEvent event;
  event.type = type;
  event.flags = flags();
  return event;
}

std::optional<CGEvent> InputTranslator::key_press(int device, uint32_t x_keycode) {
  if (is_modifier(x_keycode)) {
    m_held_modifiers.emplace(device, x_keycode);
    return std::nullopt;
  }
  return key_repeat(x_keycode);
}

void InputTranslator::key_release(int device, uint32_t x_keycode) { m_held_modifiers.erase({device, x_keycode}); }

std::optional<CGEvent> InputTranslator::key_repeat(uint32_t x_keycode) const {
  if (is_modifier(x_keycode)) return std::nullopt;
  uint32_t code = evdev_from_x_keycode(x_keycode);
  CGEvent event = with_flags(kCGEventKeyDown);
  if (code == evdev::kPrintScreen) {
    // The screenshot key is the screenshot shortcut, Command+Shift+3.
    event.key_code = 20;
    event.flags |= kCGEventFlagMaskCommand | kCGEventFlagMaskShift;
    return event;
  }
  auto mac_code = mac_key_code_from_evdev(code);
  if (!mac_code) return std::nullopt;
  event.key_code = *mac_code;
  return event;
}

std::optional<CGEvent> InputTranslator::button_press(uint32_t button, uint32_t time, int x, int y) {
  if (button >= 4 && button <= 7) return wheel_button(button);
  CGEvent event = with_flags(button == 1 ? kCGEventLeftMouseDown
                             : button == 3 ? kCGEventRightMouseDown
                                           : kCGEventOtherMouseDown);
  event.click_state = m_clicks.press(button, time, x, y);
  return event;
}

std::optional<CGEvent> InputTranslator::button_release(uint32_t button) {
  if (button >= 4 && button <= 7) return std::nullopt;
  CGEvent event = with_flags(button == 1 ? kCGEventLeftMouseUp
                             : button == 3 ? kCGEventRightMouseUp
                                           : kCGEventOtherMouseUp);
  event.click_state = m_clicks.release(button);
  return event;
}

CGEvent InputTranslator::wheel_button(uint32_t button) const {
  CGEvent event = with_flags(kCGEventScrollWheel);
  // macOS counts scrolling up as positive; horizontal steps have no vertical part.
  if (button == 4) event.line_delta_axis1 = 1;
  if (button == 5) event.line_delta_axis1 = -1;
  return event;
}

CGEvent InputTranslator::smooth_scroll(int device, std::optional<double> vertical_units) {
  CGEvent event = with_flags(kCGEventScrollWheel);
  if (!vertical_units || !std::isfinite(*vertical_units)) return event;
  // Beyond any real movement; keeps the conversions below defined.
  constexpr double kLimit = 1e9;
  double lines = std::fmax(-kLimit, std::fmin(kLimit, -*vertical_units));
  // Slow touchpad movements come in fractions of a point: carry them over.
  double& remainder = m_scroll_remainder[device];
  double points = remainder + lines * kPointsPerLine;
  event.point_delta_axis1 = static_cast<int64_t>(std::trunc(points));
  remainder = points - double(event.point_delta_axis1);
  event.line_delta_axis1 = static_cast<int64_t>(std::trunc(lines));
  return event;
}

}  // namespace host::x11
