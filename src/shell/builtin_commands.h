#pragma once

#include <set>
#include <string>

namespace shell {

// The shell's own page commands, grouped in the permission sets that the
// configuration grants per window. Each name reads "shell:<facility>|<command>".
namespace builtin {

std::set<std::string> app_info();
std::set<std::string> events();
std::set<std::string> window_queries();
std::set<std::string> window_control();  // show, hide, position, size, always on top, ignore mouse
std::set<std::string> global_shortcuts();

}  // namespace builtin
}  // namespace shell
