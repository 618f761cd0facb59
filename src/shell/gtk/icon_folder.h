#pragma once

#include <optional>
#include <string>

namespace shell::gtk {

// The icon theme folder the build makes beside the executable (share/icons),
// when the program runs from its build tree. An installed program finds its
// icons in the system's icon theme instead, so this is empty there.
std::optional<std::string> build_tree_icon_folder();

}  // namespace shell::gtk
