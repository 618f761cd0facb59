#pragma once

#include <gio/gio.h>

namespace shell::gtk {

// The application's session bus connection closing would end the process
// (GDBus raises SIGTERM for a bus connection by default, which is a clean
// exit for us). The program keeps running without the bus instead: a second
// launch is then found through the display, and the watchers that use the bus
// connect again when it is back. Said once.
void keep_running_without_session_bus(GApplication* application);

}  // namespace shell::gtk
