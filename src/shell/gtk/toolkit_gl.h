#pragma once

namespace shell::gtk {

// No window of ours draws with GL: without this GDK loads the GL driver as it opens the display,
// to choose its visuals (7 MB of a process's memory with the software driver). A value the user
// set is kept. Must run before GTK opens the display.
void keep_toolkit_off_gl();

}  // namespace shell::gtk
