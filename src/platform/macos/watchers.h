#pragma once

#include <mutex>

#include "shell/app.h"

namespace glimra {

extern std::once_flag ACCESSIBILITY_CHECK_ONCE;

// Brings up the system sensing for the rest of the run: the Accessibility
// report, the input-tap, system-probe and sleep-watcher threads, and then the
// switch-on of the character. Called once, from setup, on the main thread.
void start_watchers(const shell::AppHandle& app);

// Reports on standard error whether the process may read other programs'
// windows, and points the user at the setting when it may not.
void check_accessibility();

}  // namespace glimra
