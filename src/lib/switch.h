#pragma once

#include "shell/app.h"

namespace glimra {

// The one on/off switch of the character: stores the flag, hides the pointer
// and shows the overlay (or gives the pointer back and hides the overlay), then
// tells every page with "enabled". Main thread only.
void set_enabled(const shell::AppHandle& app, bool on);

// Brings the settings window to the front.
void open_settings_window(const shell::AppHandle& app);

// What reopening the running application does.
void on_reopen(const shell::AppHandle& app);

// The settings window's event handler: a close request only hides the window.
void on_settings_window_event(const shell::Window& settings, const shell::WindowEvent& event);

}  // namespace glimra
