#pragma once

#include <cstdint>

namespace shell {

// Shortcut keys are named by physical position, with the Linux input layer's
// key codes (the key at that place on a US keyboard, whatever the layout).
namespace key {
inline constexpr uint32_t C = 46;
}

// The X server numbers the same keys 8 higher.
inline constexpr uint32_t x_keycode_from_key(uint32_t key_code) { return key_code + 8; }

}  // namespace shell
