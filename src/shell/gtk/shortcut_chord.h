#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <string>

#include "shell/types.h"

namespace shell::gtk {

// A shortcut's modifiers are the macOS ones; on X they are held as Linux users
// hold them: Control as Super, Command as Control, Option as Alt.
unsigned x_modifier_mask(const Modifiers& modifiers);

// The X key code of a shortcut's key, or none where the keyboard has no such
// key (X would read an out-of-range code as "any key").
std::optional<int> x_keycode_of(Display* display, uint32_t key_code);

// The chord as Linux users write it, "Super+Shift+C".
std::string chord_name(Display* display, const Shortcut& shortcut);

}  // namespace shell::gtk
