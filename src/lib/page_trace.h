#pragma once

#include "shell/app.h"

namespace glimra {

// The variable that lets the pages trace what they decide, for tests that cannot
// catch a short reaction on screen in time.
inline constexpr const char* PAGE_TRACE_VARIABLE = "GLIMRA_TEST_TRACE";

// Whether the variable is set to a non-empty value in this process's environment.
bool page_trace_enabled();

// The page command glimra_trace {line}: with tracing on, writes
// "[glimra] trace: <line>" on standard error and answers true; otherwise
// writes nothing and answers false, and the page stops calling.
void serve_trace_command(shell::CommandCall& call);

}  // namespace glimra
