// The runtime's class and selector tables, the same in every host build: only
// the two classes the overlay uses exist, and a class change is remembered per object.
#include "host/common/objc_classes.h"

#include <cstring>
#include <map>
#include <mutex>

namespace host {
namespace {

const objc_class k_ns_window{"NSWindow"};
const objc_class k_ns_panel{"NSPanel"};

std::mutex g_mutex;
std::map<void*, Class> g_classes;
runtime::Observer g_observer = nullptr;

}  // namespace

void runtime::observe(const std::string& call) {
  if (g_observer) g_observer(call);
}

Class objc_getClass(const char* name) {
  runtime::observe(std::string("objc_getClass ") + name);
  if (std::strcmp(name, k_ns_panel.name) == 0) return &k_ns_panel;
  if (std::strcmp(name, k_ns_window.name) == 0) return &k_ns_window;
  return nullptr;
}

Class object_setClass(id object, Class cls) {
  runtime::observe(std::string("object_setClass ") + (cls ? cls->name : "null"));
  std::lock_guard lock(g_mutex);
  auto it = g_classes.find(object);
  Class previous = it == g_classes.end() ? &k_ns_window : it->second;
  g_classes[object] = cls;
  return previous;
}

SEL sel_registerName(const char* name) {
  runtime::observe(std::string("sel_registerName ") + name);
  static std::mutex mutex;
  static std::map<std::string, objc_selector*> selectors;
  std::lock_guard lock(mutex);
  auto& slot = selectors[name];
  if (!slot) slot = new objc_selector{name};  // selectors live for the process, as the runtime's do
  return slot;
}

namespace runtime {
bool has_class(void* object, const char* name) {
  std::lock_guard lock(g_mutex);
  auto it = g_classes.find(object);
  Class cls = it == g_classes.end() ? &k_ns_window : it->second;
  return cls && std::strcmp(cls->name, name) == 0;
}
void reset_classes() {
  std::lock_guard lock(g_mutex);
  g_classes.clear();
}
void set_observer(Observer observer) { g_observer = observer; }
}  // namespace runtime

}  // namespace host
