/*
 * Lists the shell's own page commands in five permission groups, which the configuration grants
 * per window. Each call builds a fresh set, so a caller may change its copy freely; window_queries
 * also holds "shell:window|title".
 */
#include "shell/builtin_commands.h"

namespace shell::builtin {

std::set<std::string> app_info() {
  return {"shell:app|name", "shell:app|version", "shell:app|identifier", "shell:app|shell_version"};
}

std::set<std::string> events() {
  return {"shell:event|listen", "shell:event|unlisten", "shell:event|emit", "shell:event|emit_to"};
}

std::set<std::string> window_queries() {
  return {"shell:window|is_visible",   "shell:window|outer_position",     "shell:window|inner_size",
          "shell:window|scale_factor", "shell:window|available_monitors", "shell:window|cursor_position",
          "shell:window|title"};
}

std::set<std::string> window_control() {
  return {"shell:window|show",     "shell:window|hide",          "shell:window|set_position",
          "shell:window|set_size", "shell:window|set_always_on_top", "shell:window|set_ignore_cursor_events"};
}

std::set<std::string> global_shortcuts() {
  return {"shell:global-shortcut|register", "shell:global-shortcut|unregister",
          "shell:global-shortcut|is_registered"};
}

}  // namespace shell::builtin
