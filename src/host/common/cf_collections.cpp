#include "host/cf_collections.h"

#include <limits>

#include "host/common/cf_object.h"

namespace host {

CFDictionaryObject::~CFDictionaryObject() {
  for (auto& entry : entries) CFRelease(entry.second);
}

const void* CFDictionaryGetValue(CFDictionaryRef dictionary, const void* key) {
  if (!cf::is_dictionary(dictionary) || !cf::is_string(static_cast<CFTypeRef>(key))) return nullptr;
  const std::string wanted = cf::string_value(static_cast<CFTypeRef>(key));
  for (const auto& [name, value] : static_cast<const CFDictionaryObject*>(dictionary)->entries) {
    if (name == wanted) return value;
  }
  return nullptr;
}

bool CFNumberGetValue(CFNumberRef number, CFNumberType type, void* value) {
  if (!number || number->kind != CFObject::Kind::Number || !value) return false;
  int64_t n = static_cast<const CFNumberObject*>(number)->value;
  switch (type) {
    case kCFNumberSInt32Type:
      *static_cast<int32_t*>(value) = static_cast<int32_t>(n);
      return n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max();
    case kCFNumberSInt64Type:
      *static_cast<int64_t*>(value) = n;
      return true;
    default:
      return false;
  }
}

namespace cf {

CFNumberRef make_number(int64_t value) { return new CFNumberObject(value); }

CFDictionaryRef make_dictionary(const std::vector<std::pair<std::string, CFTypeRef>>& entries) {
  auto* dictionary = new CFDictionaryObject();
  for (const auto& [name, value] : entries) dictionary->entries.emplace_back(name, CFRetain(value));
  return dictionary;
}

CFStringRef make_string(std::string text) { return new CFStringObject(std::move(text)); }

bool is_dictionary(CFTypeRef object) { return object && object->kind == CFObject::Kind::Dictionary; }

}  // namespace cf
}  // namespace host
