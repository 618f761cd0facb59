#pragma once

#include <X11/Xlib.h>

namespace host::x11 {

// Protocol errors on this connection are ignored instead of ending the
// process (Xlib's default): windows of other programs vanish while we read
// them. Errors on other connections go to the handler installed before ours.
void tolerate_errors_on(Display* display);

}  // namespace host::x11
