#pragma once

#include <atomic>

#include "lib/overlay_extent.h"

namespace glimra {

// The application's shared state, one for the whole run, held by the shell's
// state manager. Only set_enabled writes `enabled`; only the overlay page's
// glimra_overlay_extent command writes `overlay_extent`.
struct AppState {
  std::atomic<bool> enabled{true};
  OverlayExtentStore overlay_extent;
};

}  // namespace glimra
