#pragma once

#include "shell/context.h"

namespace glimra {

inline constexpr const char* kProductName = "Glimra";
inline constexpr const char* kVersion = "0.1.0";
inline constexpr const char* kDescription = "A cursor with eyes and a personality.";
inline constexpr const char* kIdentifier = "app.glimra.Glimra";

// The application context handed to the shell at start-up: identity, windows,
// page permissions, the script object, the default window icon and the pages.
shell::Context build_generated_context(shell::AssetTable pages);

}  // namespace glimra
