#pragma once

#include <string>

#include "host/cf_run_loop.h"
#include "host/common/cf_object.h"

// The simulated run loops: sources are named records, and running a loop
// returns at once, since the simulation delivers every event through its
// control functions on the caller's thread.
namespace host::sim {

struct SimRunLoopSource : CFObject {
  explicit SimRunLoopSource(std::string source_name) : CFObject(Kind::Other), name(std::move(source_name)) {}
  std::string name;
};

}  // namespace host::sim
