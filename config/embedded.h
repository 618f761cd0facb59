#pragma once

#include "shell/context.h"

namespace glimra {

// The page files, Brotli-compressed at build time (generated).
shell::AssetTable embedded_pages();
// The program's own images (tray icon, window icon), stored the same way.
shell::AssetTable embedded_images();

}  // namespace glimra
