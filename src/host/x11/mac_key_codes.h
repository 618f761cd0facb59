#pragma once

#include <cstdint>
#include <optional>

namespace host::x11 {

// The server numbers keys as the Linux input layer does, 8 higher.
inline constexpr uint32_t evdev_from_x_keycode(uint32_t x_keycode) { return x_keycode - 8; }

// The macOS virtual key code of the key at this place on a US keyboard, for
// keys macOS reports as key presses; none for modifiers, media keys and keys
// macOS has no code for.
std::optional<int64_t> mac_key_code_from_evdev(uint32_t evdev_code);

// Linux input-layer codes of the keys with a role of their own here.
namespace evdev {
inline constexpr uint32_t kC = 46;
inline constexpr uint32_t kPrintScreen = 99;
inline constexpr uint32_t kCapsLock = 58;
inline constexpr uint32_t kLeftCtrl = 29, kRightCtrl = 97;
inline constexpr uint32_t kLeftShift = 42, kRightShift = 54;
inline constexpr uint32_t kLeftAlt = 56, kRightAlt = 100;
inline constexpr uint32_t kLeftMeta = 125, kRightMeta = 126;
}  // namespace evdev

}  // namespace host::x11
