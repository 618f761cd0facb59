#pragma once

// CoreFoundation run loops: each thread has one, sources are added to it in a
// mode, and running it serves those sources on that thread.
#include "host/core_foundation.h"

namespace host {

using CFAllocatorRef = void*;
inline constexpr CFAllocatorRef kCFAllocatorDefault = nullptr;

using CFRunLoopRef = const CFObject*;
using CFRunLoopSourceRef = const CFObject*;
using CFMachPortRef = const CFObject*;
using CFRunLoopMode = CFStringRef;

extern const CFRunLoopMode kCFRunLoopCommonModes;

// The calling thread's run loop; not to be released.
CFRunLoopRef CFRunLoopGetCurrent();
void CFRunLoopAddSource(CFRunLoopRef loop, CFRunLoopSourceRef source, CFRunLoopMode mode);
// Serves the current thread's sources; returns when it has none left to serve.
void CFRunLoopRun();

// A run-loop source that delivers the port's messages; null when none can be made.
CFRunLoopSourceRef CFMachPortCreateRunLoopSource(CFAllocatorRef allocator, CFMachPortRef port, CFIndex order);

}  // namespace host
