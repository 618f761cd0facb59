#pragma once

// CoreFoundation's numbers and dictionaries, as far as the program reads them:
// a value looked up by a string key, and a number read as an integer type.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/core_foundation.h"

namespace host {

using CFDictionaryRef = const CFObject*;
using CFNumberRef = const CFObject*;

using CFNumberType = CFIndex;
inline constexpr CFNumberType kCFNumberSInt32Type = 3;
inline constexpr CFNumberType kCFNumberSInt64Type = 4;

// The value stored under key (compared as strings), or null. Not retained.
const void* CFDictionaryGetValue(CFDictionaryRef dictionary, const void* key);

// Writes the number converted to the given type; false when the object is no
// number or its value does not fit the type (what is written is then truncated).
bool CFNumberGetValue(CFNumberRef number, CFNumberType type, void* value);

// Makers for the host builds and tests; each hands over one reference.
namespace cf {
CFNumberRef make_number(int64_t value);
// The dictionary retains its values; the entries' references stay with the caller.
CFDictionaryRef make_dictionary(const std::vector<std::pair<std::string, CFTypeRef>>& entries);
CFStringRef make_string(std::string text);  // any bytes, NULs included
bool is_dictionary(CFTypeRef object);
}  // namespace cf

}  // namespace host
