#pragma once

namespace host::x11 {

// Owns the XFixes pointer hide, on an X connection of its own served by a
// thread of its own, so that the hide never outlives a stalled main thread:
// while the main loop has not ticked for about a second the pointer is shown,
// and hidden again at its next tick. A stop of the whole process (SIGSTOP, a
// frozen machine) stops this thread too and cannot be covered from inside.
//
// With GLIMRA_TEST_STALL_MAIN_MS set, SIGUSR2 blocks the main loop for that long (not
// SIGUSR1: JavaScriptCore suspends its threads with it for garbage collection).
void set_pointer_hidden(bool hidden);

}  // namespace host::x11
