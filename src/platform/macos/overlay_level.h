#pragma once

#include <atomic>

#include "shell/app.h"

namespace glimra {

// Whether the overlay was on the active workspace at the last level apply.
extern std::atomic<bool> OVERLAY_ON_ACTIVE_SPACE;

// Makes the overlay a non-activating, click-through panel above every window on
// every workspace, and records whether it is on the active one. Main thread only.
void apply_overlay_level(const shell::Window& overlay);

// The one-time conversion of the overlay's native window into a panel.
void make_overlay_panel(void* ns_window);

// Posts apply_overlay_level for the overlay to the main thread. The task owns
// its copy of the window handle; dropped unrun, the copy is simply released.
shell::Result<void> post_apply_overlay_level(const shell::AppHandle& app, const shell::Window& overlay);

// Lets this process hide the pointer while another program is active; the
// first call in the process does it, every later call returns at once.
void allow_background_cursor_hiding();

}  // namespace glimra
