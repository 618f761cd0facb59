#pragma once

#include <cstddef>
#include <functional>

#include "shell/result.h"

namespace shell {

// Starts a detached thread that runs body. A panic or an uncaught exception in
// body ends that thread only, after the panic hook has run. The error, when the
// thread cannot be started, reads "failed to spawn thread: <reason>".
Result<void> spawn_thread(std::function<void()> body);

// Runs body on a new thread with the given stack size and waits for it.
// Returns false when body panicked (the hook has run by then). The error, when
// the thread cannot be started, carries the system's reason.
Result<bool> run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> body);

// Tests replace how detached threads start (to capture their bodies, or to
// make a start fail); an empty hook restores real threads.
using SpawnHook = std::function<Result<void>(std::function<void()>)>;
void set_spawn_hook_for_tests(SpawnHook hook);

}  // namespace shell
