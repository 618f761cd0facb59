#pragma once

#include "shell/context.h"

namespace glimra {

// The page files, Brotli-compressed at build time (generated).
shell::AssetTable embedded_pages();
// The pages that run in the page host, each its modules bundled into one script, under the page's own path.
shell::AssetTable embedded_hosted_pages();
// The program's own images (tray icon, window icon), stored the same way.
shell::AssetTable embedded_images();

}  // namespace glimra
