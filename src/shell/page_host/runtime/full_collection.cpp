/*
 * Runs a full heap collection through a collector found by symbol lookup; without that collector
 * or without a context, nothing runs and false comes back.
 */
#include "shell/page_host/runtime/full_collection.h"

#include <dlfcn.h>

namespace shell::page_host::runtime {
namespace {

using Collect = void (*)(JSCContext*, bool);

// The library's jscContextGarbageCollect(JSCContext*, bool sanitize_stack), exported with C++ linkage.
Collect find_collector() {
  // A function-local static, so the lookup runs once, on the first call, and a miss stays cached
  // as null.
  static const Collect found =
      reinterpret_cast<Collect>(dlsym(RTLD_DEFAULT, "_Z24jscContextGarbageCollectP11_JSCContextb"));
  return found;
}

}  // namespace

bool collect_all_garbage(JSCContext* context) {
  Collect collect = find_collector();
  if (!collect || !context) return false;
  collect(context, false);
  return true;
}

}  // namespace shell::page_host::runtime
