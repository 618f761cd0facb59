#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/core_foundation.h"

namespace host {

// The shared base of every CoreFoundation-style object of the host layer.
struct CFObject {
  enum class Kind { String, Boolean, Number, Dictionary, Other };
  explicit CFObject(Kind k, bool immortal_object = false);
  virtual ~CFObject();
  Kind kind;
  bool immortal;
  mutable std::atomic<long> references{1};
};

struct CFStringObject : CFObject {
  explicit CFStringObject(std::string v) : CFObject(Kind::String), value(std::move(v)) {}
  std::string value;
};

struct CFBooleanObject : CFObject {
  explicit CFBooleanObject(bool v) : CFObject(Kind::Boolean, true), value(v) {}
  bool value;
};

struct CFNumberObject : CFObject {
  explicit CFNumberObject(int64_t v) : CFObject(Kind::Number), value(v) {}
  int64_t value;
};

// Keys are compared as strings; values are retained for the dictionary's life.
struct CFDictionaryObject : CFObject {
  CFDictionaryObject() : CFObject(Kind::Dictionary) {}
  ~CFDictionaryObject() override;
  std::vector<std::pair<std::string, CFTypeRef>> entries;
};

}  // namespace host
