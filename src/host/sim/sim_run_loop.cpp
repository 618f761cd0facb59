/*
 * Simulates run loops that only record: adding a source logs its name and its mode, and running
 * returns at once.
 */
#include "host/sim/sim_run_loop.h"

#include "host/sim/sim_log.h"

namespace host {
namespace {

struct SimRunLoop : CFObject {
  SimRunLoop() : CFObject(Kind::Other, true) {}
};

const CFStringObject g_common_modes("kCFRunLoopCommonModes");

}  // namespace

const CFRunLoopMode kCFRunLoopCommonModes = &g_common_modes;

CFRunLoopRef CFRunLoopGetCurrent() {
  // thread_local gives each thread its own loop object, which lives as long as the thread.
  thread_local SimRunLoop loop;
  return &loop;
}

void CFRunLoopAddSource(CFRunLoopRef, CFRunLoopSourceRef source, CFRunLoopMode mode) {
  auto* named = dynamic_cast<const sim::SimRunLoopSource*>(source);
  sim::record_call("CFRunLoopAddSource " + (named ? named->name : std::string("?")) + " " + cf::string_value(mode));
}

void CFRunLoopRun() { sim::record_call("CFRunLoopRun"); }

}  // namespace host
