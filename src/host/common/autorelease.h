#pragma once

#include "host/core_foundation.h"

namespace host {

// Hands the object to the calling thread's innermost autorelease pool, which
// releases it when popped; without a pool the object is kept, as on macOS.
CFTypeRef autorelease(CFTypeRef object);

template <class T>
T autoreleased(T object) {
  autorelease(object);
  return object;
}

}  // namespace host
