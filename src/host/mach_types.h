#pragma once

// The Mach kernel's basic integer types, shared by the IOKit and host calls.
#include <cstdint>

namespace host {

using kern_return_t = int;
using natural_t = uint32_t;
using integer_t = int;

inline constexpr kern_return_t KERN_SUCCESS = 0;
inline constexpr kern_return_t KERN_FAILURE = 5;

}  // namespace host
