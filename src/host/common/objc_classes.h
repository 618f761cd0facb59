#pragma once

#include <string>

#include "host/objc_runtime.h"

namespace host {

struct objc_class {
  const char* name;
};
struct objc_selector {
  std::string name;
};

namespace runtime {
// Whether the object's class is the one named, after any object_setClass.
bool has_class(void* object, const char* name);
// Forgets every class change (tests).
void reset_classes();
// Called with the text of each runtime call ("objc_getClass NSPanel"); the
// simulated host records them.
using Observer = void (*)(const std::string& call);
void set_observer(Observer observer);
void observe(const std::string& call);
}  // namespace runtime

}  // namespace host
