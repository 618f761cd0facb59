// The runtime's autorelease pools, the same in every host build.
#include "host/common/autorelease.h"

#include <vector>

#include "host/common/objc_classes.h"
#include "host/objc_autorelease.h"

namespace host {
namespace {
thread_local std::vector<std::vector<CFTypeRef>> t_pools;
}  // namespace

void* objc_autoreleasePoolPush() {
  runtime::observe("objc_autoreleasePoolPush");
  t_pools.emplace_back();
  return reinterpret_cast<void*>(t_pools.size());
}

void objc_autoreleasePoolPop(void* pool) {
  runtime::observe("objc_autoreleasePoolPop");
  auto depth = reinterpret_cast<std::size_t>(pool);
  while (depth > 0 && t_pools.size() >= depth) {
    std::vector<CFTypeRef> objects = std::move(t_pools.back());
    t_pools.pop_back();
    for (CFTypeRef object : objects) CFRelease(object);
  }
}

CFTypeRef autorelease(CFTypeRef object) {
  if (object && !t_pools.empty()) t_pools.back().push_back(object);
  return object;
}

}  // namespace host
