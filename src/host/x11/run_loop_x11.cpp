/*
 * Gives each thread a lazily made GLib main context, pushed as its thread default for the thread's
 * lifetime. CFRunLoopAddSource attaches x11 sources to it, and CFRunLoopRun runs a main loop on
 * it.
 */
#include "host/x11/run_loop_x11.h"

namespace host {
namespace {

struct ThreadRunLoop : CFObject {
  ThreadRunLoop() : CFObject(Kind::Other, true), context(g_main_context_new()) {
    g_main_context_push_thread_default(context);
  }
  ~ThreadRunLoop() override {
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }
  GMainContext* context;
};

ThreadRunLoop& current_loop() {
  // Made on a thread's first call and destroyed at that thread's exit, popping its context.
  thread_local ThreadRunLoop loop;
  return loop;
}

const CFStringObject g_common_modes("kCFRunLoopCommonModes");

}  // namespace

// GLib contexts have no modes: every source is served whenever the loop runs.
const CFRunLoopMode kCFRunLoopCommonModes = &g_common_modes;

CFRunLoopRef CFRunLoopGetCurrent() { return &current_loop(); }

void CFRunLoopAddSource(CFRunLoopRef loop, CFRunLoopSourceRef source, CFRunLoopMode) {
  // A loop or source of any other kind is silently ignored.
  auto* run_loop = dynamic_cast<const ThreadRunLoop*>(loop);
  // attach is not const, hence the cast.
  auto* x11_source = const_cast<x11::RunLoopSource*>(dynamic_cast<const x11::RunLoopSource*>(source));
  if (run_loop && x11_source) x11_source->attach(run_loop->context);
}

void CFRunLoopRun() {
  GMainLoop* loop = g_main_loop_new(current_loop().context, FALSE);
  // Blocks this thread, serving only the sources attached to its own context.
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
}

}  // namespace host
