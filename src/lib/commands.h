#pragma once

#include "shell/app.h"

namespace glimra {

// Serves the pages' commands glimra_get_enabled, glimra_set_enabled,
// glimra_quit, the overlay page's glimra_overlay_extent and the tests'
// glimra_trace; false for any other name, which the
// shell then rejects.
bool dispatch_command(shell::CommandCall& call);

// The global-shortcut service's handler: each press of the toggle shortcut
// switches the character.
void on_global_shortcut(const shell::AppHandle& app, const shell::Shortcut& shortcut, const shell::ShortcutEvent& event);

}  // namespace glimra
