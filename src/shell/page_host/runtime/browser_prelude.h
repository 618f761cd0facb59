#pragma once

#include <string>

namespace shell::page_host::runtime {

// The script that gives the context what a browser window gives a page
// (window, events, performance, timers, frames, console, localStorage, the
// WebKit message handler), over the native functions of `host`. Evaluated
// first, it yields a function taking host and returning the runtime's
// controls: { setViewport(width, height, ratio) }.
const std::string& browser_prelude_source();

}  // namespace shell::page_host::runtime
