#pragma once

#include <gio/gio.h>

namespace host::x11 {

// The process's own connection to the system or session bus (not to be
// unreferenced), or null when there is none. Its bus going away does not end
// the process: the next call after that connects again. A closed connection
// is kept, since others may still hold it.
GDBusConnection* shared_bus(GBusType type);

}  // namespace host::x11
