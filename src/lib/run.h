#pragma once

#include "shell/app.h"
#include "shell/panic.h"

namespace glimra {

// The process's spine: start-up line, panic hook, shared state, the shell
// application with everything plugged in, and its event loop. Never returns.
[[noreturn]] void run();

// run, with the context built by the given function (run passes the
// compiled-in one).
[[noreturn]] void run_with_context(std::function<shell::Context()> build_context);

// The panic hook: gives the pointer back, then hands over to the previous hook.
void restore_cursor_panic_hook(const shell::PanicHook& previous, const shell::PanicInfo& info);

// The run-event callback of the event loop.
void on_run_event(const shell::AppHandle& app, const shell::RunEvent& event);

// The shell application as run configures it: the state, the page-command
// dispatcher, the global-shortcut handler and the setup hook.
shell::Builder configure_application(std::shared_ptr<struct AppState> state);

}  // namespace glimra
