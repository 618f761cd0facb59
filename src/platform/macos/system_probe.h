#pragma once

#include "shell/app.h"

namespace glimra {

// The system probe thread's body: CPU load, volume and battery become "sys" events.
void run_system_probe(shell::AppHandle app);

}  // namespace glimra
