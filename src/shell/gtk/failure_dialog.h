#pragma once

#include <string>

namespace shell::gtk {

// Installs the fatal notice of a GTK program: when standard error is no terminal (started from a
// menu or at login), the message is shown in a dialog, which the person closes, before the
// process ends. Needs GTK initialised.
void show_fatal_errors_in_dialog(const std::string& product_name);

}  // namespace shell::gtk
