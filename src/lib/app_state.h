#pragma once

#include <atomic>

namespace glimra {

// The application's shared state, one for the whole run, held by the shell's
// state manager. Only set_enabled writes `enabled`.
struct AppState {
  std::atomic<bool> enabled{true};
};

}  // namespace glimra
