#include "host/common/cf_object.h"

namespace host {
namespace {
std::atomic<long> g_live{0};
const CFBooleanObject g_true(true);
const CFBooleanObject g_false(false);
}  // namespace

CFObject::CFObject(Kind k, bool immortal_object) : kind(k), immortal(immortal_object) {
  if (!immortal) ++g_live;
}
CFObject::~CFObject() {
  if (!immortal) --g_live;
}

const CFBooleanRef kCFBooleanTrue = &g_true;
const CFBooleanRef kCFBooleanFalse = &g_false;

CFStringRef CFStringCreateWithCString(void*, const char* text, CFStringEncoding encoding) {
  if (!text || encoding != kCFStringEncodingUTF8) return nullptr;
  return new CFStringObject(text);
}

CFTypeRef CFRetain(CFTypeRef object) {
  if (object && !object->immortal) ++object->references;
  return object;
}

void CFRelease(CFTypeRef object) {
  if (!object || object->immortal) return;
  if (--object->references == 0) delete object;
}

namespace cf {
bool is_string(CFTypeRef object) { return object && object->kind == CFObject::Kind::String; }
std::string string_value(CFTypeRef object) {
  return is_string(object) ? static_cast<const CFStringObject*>(object)->value : std::string();
}
bool is_boolean(CFTypeRef object) { return object && object->kind == CFObject::Kind::Boolean; }
bool boolean_value(CFTypeRef object) {
  return is_boolean(object) && static_cast<const CFBooleanObject*>(object)->value;
}
long live_objects() { return g_live; }
}  // namespace cf

}  // namespace host
