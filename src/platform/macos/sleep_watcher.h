#pragma once

#include "shell/app.h"

namespace glimra {

// The sleep watcher thread's body: sleep and wake become "sys" events.
void run_sleep_watcher(shell::AppHandle app);

}  // namespace glimra
