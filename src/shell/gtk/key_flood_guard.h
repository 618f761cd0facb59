#pragma once

#include <gtk/gtk.h>

namespace shell::gtk {

// Keeps a flood of key presses out of a window's web view. Keys sent to the
// focused settings window faster than its page takes them are held in this
// process (60,000 presses at 650 a second: 50 MB more, not given back).
// Presses beyond a person's pace are dropped; releases always pass, so no key
// stays down in the page.
void guard_against_key_floods(GtkWidget* window);

}  // namespace shell::gtk
