#pragma once

#include "shell/app.h"
#include "shell/key_codes.h"

namespace glimra {

// Control+Shift+C: exactly Control and Shift, on the key at the C position.
inline const shell::Shortcut TOGGLE_SHORTCUT{shell::Modifiers{true, true, false, false}, shell::key::C};

// The shell's setup hook: puts the running application together once its
// windows exist. An error stops the program.
shell::Result<void> setup_app(shell::App& app);

}  // namespace glimra
