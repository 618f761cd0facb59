#pragma once

// Foundation's NSAppleScript: a script made from source text and run, giving
// a result descriptor or error information. One function per message.
#include "host/cf_collections.h"

namespace host {

using NSAppleScriptRef = const CFObject*;
using NSAppleEventDescriptorRef = const CFObject*;

// An allocated, uninitialised script object (one reference).
NSAppleScriptRef NSAppleScript_alloc();
// Takes over the allocated object: the initialised script, or nil (the
// allocation is then released). The source is retained, not taken.
NSAppleScriptRef NSAppleScript_initWithSource(NSAppleScriptRef allocated, CFStringRef source);
// The result descriptor (autoreleased), or nil with *error_info set to an
// autoreleased dictionary that may hold "NSAppleScriptErrorMessage".
NSAppleEventDescriptorRef NSAppleScript_executeAndReturnError(NSAppleScriptRef script, CFDictionaryRef* error_info);
// The descriptor's text, autoreleased; nil when it holds none.
CFStringRef NSAppleEventDescriptor_stringValue(NSAppleEventDescriptorRef descriptor);
// Not retained; nil when the key is absent.
CFTypeRef NSDictionary_objectForKey(CFDictionaryRef dictionary, CFStringRef key);

}  // namespace host
