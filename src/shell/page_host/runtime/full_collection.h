#pragma once

#include <jsc/jsc.h>

namespace shell::page_host::runtime {

// A synchronous collection of the whole heap of the context's machine. The engine collects only
// its young generation while a page runs steadily, so what an idle page's frames leave in the old
// generation is never freed and the program's memory keeps growing for hours; a full collection
// now and then holds it flat. The engine's GLib interface has no call for it: the library's own
// one is looked up at run time, and where it is missing this returns false and does nothing.
bool collect_all_garbage(JSCContext* context);

}  // namespace shell::page_host::runtime
