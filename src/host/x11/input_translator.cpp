#include "host/x11/input_translator.h"

#include <cmath>

#include "host/x11/mac_key_codes.h"

namespace host::x11 {
namespace {

// A wheel step is one line; ten points make a line, as on macOS.
constexpr double kPointsPerLine = 10.0;

bool is_modifier_code(uint32_t code) {
  switch (code) {
    case evdev::kLeftCtrl:
    case evdev::kRightCtrl:
    case evdev::kLeftShift:
    case evdev::kRightShift:
    case evdev::kLeftAlt:
    case evdev::kRightAlt:
    case evdev::kLeftMeta:
    case evdev::kRightMeta:
    case evdev::kCapsLock:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool InputTranslator::is_modifier(uint32_t x_keycode) { return is_modifier_code(evdev_from_x_keycode(x_keycode)); }

bool InputTranslator::held(uint32_t left, uint32_t right) const {
  for (const auto& [device, code] : m_held_modifiers) {
    if (code == left || code == right) return true;
  }
  return false;
}

CGEventFlags InputTranslator::flags() const {
  CGEventFlags flags = 0;
  if (held(evdev::kLeftCtrl, evdev::kRightCtrl)) flags |= kCGEventFlagMaskCommand;
  if (held(evdev::kLeftShift, evdev::kRightShift)) flags |= kCGEventFlagMaskShift;
  if (held(evdev::kLeftAlt, evdev::kRightAlt)) flags |= kCGEventFlagMaskAlternate;
  if (held(evdev::kLeftMeta, evdev::kRightMeta)) flags |= kCGEventFlagMaskControl;
  return flags;
}

CGEvent InputTranslator::with_flags(CGEventType type) const {
  CGEvent event;
  event.type = type;
  event.flags = flags();
  return event;
}

std::optional<CGEvent> InputTranslator::key_press(int device, uint32_t x_keycode) {
  uint32_t code = evdev_from_x_keycode(x_keycode);
  if (is_modifier_code(code)) {
    if (code != evdev::kCapsLock) m_held_modifiers.emplace(device, code);
    return std::nullopt;
  }
  return key_repeat(x_keycode);
}

void InputTranslator::key_release(int device, uint32_t x_keycode) {
  m_held_modifiers.erase({device, evdev_from_x_keycode(x_keycode)});
}

std::optional<CGEvent> InputTranslator::key_repeat(uint32_t x_keycode) const {
  uint32_t code = evdev_from_x_keycode(x_keycode);
  if (is_modifier_code(code)) return std::nullopt;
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
