#pragma once

namespace shell::gtk {

// The X server going away ends the program with status 1, as GDK does, after
// one "[glimra] " line saying so. Installed after GDK has opened its display,
// since GDK puts its own handler in place then.
void report_x_connection_loss();

}  // namespace shell::gtk
