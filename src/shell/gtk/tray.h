#pragma once

#include <functional>
#include <string>

#include "shell/platform.h"

namespace shell::gtk {

// The tray icon: a status-notifier indicator where the desktop runs a host for
// one, else the classic system-tray icon. Either way a click opens the menu.
Result<void> create_tray(const TrayConfig& config, std::function<void(const std::string&)> on_click);

}  // namespace shell::gtk
