#include "host/x11/autorelease_x11.h"

#include <vector>

#include "host/objc_autorelease.h"

namespace host {
namespace {
thread_local std::vector<std::vector<CFTypeRef>> t_pools;
}  // namespace

void* objc_autoreleasePoolPush() {
  t_pools.emplace_back();
  return reinterpret_cast<void*>(t_pools.size());
}

void objc_autoreleasePoolPop(void* pool) {
  auto depth = reinterpret_cast<std::size_t>(pool);
  while (depth > 0 && t_pools.size() >= depth) {
    std::vector<CFTypeRef> objects = std::move(t_pools.back());
    t_pools.pop_back();
    for (CFTypeRef object : objects) CFRelease(object);
  }
}

namespace x11 {
CFTypeRef autorelease(CFTypeRef object) {
  if (object && !t_pools.empty()) t_pools.back().push_back(object);
  return object;
}
}  // namespace x11
}  // namespace host
