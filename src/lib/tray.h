#pragma once

#include <string>

#include "shell/app.h"

namespace glimra {

// Builds the tray icon and its menu once, during setup.
shell::Result<void> build_tray(const shell::AppHandle& app);

// Every click on a tray menu item, by the item's id.
void on_tray_menu_event(const shell::AppHandle& app, const std::string& id);

}  // namespace glimra
