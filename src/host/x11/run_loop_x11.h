#pragma once

#include <glib.h>

#include "host/cf_run_loop.h"
#include "host/common/cf_object.h"

// Run loops on Linux: each thread's loop is a GLib main context of its own,
// made the thread's default, so that GDBus signals and X connections served
// by that thread are dispatched there.
namespace host::x11 {

// A source of the x11 build; adding it to a loop attaches it to that loop's context.
struct RunLoopSource : CFObject {
  RunLoopSource() : CFObject(Kind::Other) {}
  virtual void attach(GMainContext* context) = 0;
};

}  // namespace host::x11
