#pragma once

#include <X11/Xlib.h>

namespace host::x11 {

// The host layer's own connection to the X server, opened on first use and kept
// for the life of the process (the server undoes this client's pointer hiding
// when it closes). Null when there is no display. Xlib is initialised for
// threads first, since watcher threads share the connection.
Display* shared_display();

}  // namespace host::x11
