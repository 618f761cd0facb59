#pragma once

// The object runtime and window messages the overlay's level and panel use,
// with the runtime's names. A message send is declared per signature, as the
// runtime's objc_msgSend is cast to one at each call.
#include <cstdint>

namespace host {

using id = void*;  // a window's native object, as the shell hands it out
struct objc_class;
struct objc_selector;
using Class = const objc_class*;
using SEL = const objc_selector*;
using BOOL = bool;
using NSInteger = long;
using NSUInteger = unsigned long;

inline constexpr BOOL YES = true;
inline constexpr BOOL NO = false;

Class objc_getClass(const char* name);  // null when the class does not exist
Class object_setClass(id object, Class cls);  // answers the previous class
SEL sel_registerName(const char* name);

void objc_msgSend_void_NSInteger(id receiver, SEL selector, NSInteger value);
void objc_msgSend_void_NSUInteger(id receiver, SEL selector, NSUInteger value);
void objc_msgSend_void_BOOL(id receiver, SEL selector, BOOL value);
BOOL objc_msgSend_BOOL(id receiver, SEL selector);

// The window server's private connection calls.
using CGSConnectionID = int32_t;
}  // namespace host

#include "host/core_foundation.h"
#include "host/core_graphics.h"

namespace host {
CGSConnectionID _CGSDefaultConnection();
CGError CGSSetConnectionProperty(CGSConnectionID connection, CGSConnectionID target, CFStringRef key, CFTypeRef value);
}  // namespace host
