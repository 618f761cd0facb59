#pragma once

#include <gio/gio.h>

namespace host::x11 {

// The process's own connection to the system or session bus (not to be
// unreferenced), or null when there is none. Its bus going away does not end
// the process: the next call after that connects again, and while the bus stays
// missing it is tried again after a delay that grows to a minute (calls in
// between answer null at once). A closed connection is kept, since others may
// still hold it.
GDBusConnection* shared_bus(GBusType type);

}  // namespace host::x11
