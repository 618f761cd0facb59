#pragma once

namespace shell::gtk {

// In a Wayland session the program runs through XWayland, which neither reports nor hides the
// pointer over native Wayland windows: says so once, on standard error, and carries on.
void warn_of_wayland_session();

}  // namespace shell::gtk
