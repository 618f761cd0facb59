#pragma once

#include <functional>

#include "shell/context.h"

namespace shell::web_view {

// The program's web-view helper: a process of its own for each web page of the program, so that
// the web engine is loaded only while one of its windows is open and leaves no memory behind
// when it closes. It speaks with the program over the socket named on its command line:
//   --link-fd N --window LABEL      the window LABEL of the context, until the link closes
//   --link-fd N --read-storage DIR  reads the web storage an earlier version left under DIR, once
// Returns the process's exit status.
int run_helper(int argc, char** argv, const std::function<Context()>& build_context);

}  // namespace shell::web_view
