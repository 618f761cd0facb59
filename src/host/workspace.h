#pragma once

// AppKit's workspace, for the application in front. Each message is one
// function, named after its class and selector; nil is null.
#include "host/core_foundation.h"

namespace host {

using NSWorkspaceRef = const CFObject*;
using NSRunningApplicationRef = const CFObject*;

// The process's workspace object; never released.
NSWorkspaceRef NSWorkspace_sharedWorkspace();
// Autoreleased; nil when no application is in front.
NSRunningApplicationRef NSWorkspace_frontmostApplication(NSWorkspaceRef workspace);
// An autoreleased string; nil when the application has no name.
CFStringRef NSRunningApplication_localizedName(NSRunningApplicationRef application);

}  // namespace host
