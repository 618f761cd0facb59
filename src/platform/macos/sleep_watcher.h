#pragma once

#include <atomic>

#include "host/io_power.h"
#include "shell/app.h"

namespace glimra {

// The root power domain's port from the registration; replies go to it.
extern std::atomic<host::io_connect_t> ROOT_POWER_PORT;

// The sleep watcher thread's body: sleep and wake become "sys" events.
void run_sleep_watcher(shell::AppHandle app);

// The power callback. refcon is the watcher's record holding the application
// handle (null sends nothing, but sleep is still allowed).
void on_power_message(void* refcon, host::io_service_t service, host::natural_t message_type, void* message_argument);

// The registration's user data.
struct SleepWatcherRecord {
  shell::AppHandle app;
};

}  // namespace glimra
