#pragma once

#include <gtk/gtk.h>

namespace shell::web_view {

// The height, in logical pixels, that a window of fixed size `wanted` may take on its monitor:
// `wanted` where the window with its frame fits the monitor's work area, else as much as the work
// area leaves below the frame (a small screen, a large scale), so that every part of it can be
// reached and its page scrolls. Before the window is on the screen its frame is not known, and
// its monitor is the pointer's, where the window is centred.
int height_in_work_area(GtkWidget* window, int wanted);

// Moves a window on the screen whose frame, around content `height` high, reaches above or below
// its monitor's work area back into it, as far as it fits.
void keep_in_work_area(GtkWidget* window, int height);

}  // namespace shell::web_view
