#pragma once

// The few CoreFoundation object types the program passes around, with their
// names and ownership rules: a Create or Copy call hands over one reference,
// CFRelease gives it back.
#include <cstdint>
#include <string>

namespace host {

struct CFObject;
using CFTypeRef = const CFObject*;
using CFStringRef = const CFObject*;
using CFBooleanRef = const CFObject*;
using CFIndex = long;

using CFStringEncoding = uint32_t;
inline constexpr CFStringEncoding kCFStringEncodingUTF8 = 0x08000100;

extern const CFBooleanRef kCFBooleanTrue;
extern const CFBooleanRef kCFBooleanFalse;

CFStringRef CFStringCreateWithCString(void* allocator, const char* text, CFStringEncoding encoding);
void CFRelease(CFTypeRef object);
CFTypeRef CFRetain(CFTypeRef object);

// Inspection helpers of our own, for the host builds and tests.
namespace cf {
bool is_string(CFTypeRef object);
std::string string_value(CFTypeRef object);  // "" for a non-string
bool is_boolean(CFTypeRef object);
bool boolean_value(CFTypeRef object);
// Objects alive now (created and not yet released), for leak checks in tests.
long live_objects();
}  // namespace cf

}  // namespace host
