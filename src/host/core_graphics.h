#pragma once

// The pointer operations the program uses, with CoreGraphics' names and meaning.
// The hide count belongs to the process: each hide raises it, each show lowers
// it, the pointer is visible at zero and a show at zero has no effect.
#include <cstdint>

namespace host {

using CGDirectDisplayID = uint32_t;
using CGError = int32_t;

inline constexpr CGError kCGErrorSuccess = 0;
inline constexpr CGError kCGErrorFailure = 1000;

CGDirectDisplayID CGMainDisplayID();
CGError CGDisplayHideCursor(CGDirectDisplayID display);
CGError CGDisplayShowCursor(CGDirectDisplayID display);
bool CGCursorIsVisible();

}  // namespace host
