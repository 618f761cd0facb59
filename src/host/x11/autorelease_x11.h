#pragma once

#include "host/core_foundation.h"

namespace host::x11 {

// Hands the object to the calling thread's innermost autorelease pool, which
// releases it when popped; without a pool the object is kept, as on macOS.
CFTypeRef autorelease(CFTypeRef object);

}  // namespace host::x11
