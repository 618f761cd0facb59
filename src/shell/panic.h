#pragma once

#include <functional>
#include <string>

namespace shell {

// What a panic reports: the message and the thread it happened on.
struct PanicInfo {
  std::string message;
  std::string thread;
};

using PanicHook = std::function<void(const PanicInfo&)>;

// Takes the installed hook out (the default reporter when none was set) and
// leaves the default in its place.
PanicHook take_panic_hook();
void set_panic_hook(PanicHook hook);

// The default reporter: writes "thread '<name>' panicked:\n<message>" to stderr.
void default_panic_report(const PanicInfo& info);

// The one fatal-error path. Runs the hook on the calling thread; then a worker
// thread started through spawn_thread ends (this thread only) and any other
// thread ends the process with status 101.
[[noreturn]] void panic(const std::string& message);

// Shown after the hook when a panic is about to end the process, so that a person who started the
// program without a terminal learns why it ended. Set by a backend that can show one; none by
// default.
using FatalNotice = std::function<void(const std::string& message)>;
void set_fatal_notice(FatalNotice notice);

// Ends the process at once with the given status, flushing standard error first.
[[noreturn]] void exit_process(int code);

// Marks the calling thread as a worker whose panics end only itself, and names it
// for reports. Used by spawn_thread; exposed for tests.
void mark_worker_thread(std::string name);

// Thrown by panic() on a worker thread to unwind it; spawn_thread catches it.
struct WorkerPanic {};

}  // namespace shell
