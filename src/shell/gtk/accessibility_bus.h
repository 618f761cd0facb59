#pragma once

namespace shell::gtk {

// GTK connects every process to the accessibility bus as it starts and, on a desktop that has none
// (at-spi2-core not installed: a real desktop), writes a warning about it to standard error. When the
// session bus can neither show nor start that bus, the toolkit is told not to look for it, which
// changes nothing else: there is nobody to be accessible to. A value the user set is kept; without a
// session bus address the toolkit is left to its own search. Must run before GTK opens the display.
void keep_toolkit_off_missing_accessibility_bus();

}  // namespace shell::gtk
