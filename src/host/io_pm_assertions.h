#pragma once

// IOKit power assertions: the summary of what the system's processes hold
// (keys such as "PreventUserIdleDisplaySleep", each with a count).
#include "host/cf_collections.h"
#include "host/io_power.h"

namespace host {

// Hands over one reference to the summary dictionary on success.
IOReturn IOPMCopyAssertionsStatus(CFDictionaryRef* assertions_status);

}  // namespace host
