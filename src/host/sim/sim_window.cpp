/*
 * Simulates the window, window-server, accessibility and open-tool calls by recording each one.
 * Three switches, set by a test, choose the answers, and reset_windows puts all three back to
 * true.
 */
#include <map>
#include <mutex>
#include <string>

#include "host/accessibility.h"
#include "host/common/objc_classes.h"
#include "host/objc_runtime.h"
#include "host/open_tool.h"
#include "host/sim/sim_log.h"
#include "host/sim/sim_window.h"

namespace host {

namespace {

std::mutex g_mutex;
bool g_on_active_space = true;
bool g_trusted = true;
bool g_open_available = true;

}  // namespace

void objc_msgSend_void_NSInteger(id, SEL selector, NSInteger value) {
  // Records the selector's name and the value, separated by a space; nothing is stored.
  sim::record_call(selector->name + " " + std::to_string(value));
}
void objc_msgSend_void_NSUInteger(id, SEL selector, NSUInteger value) {
  sim::record_call(selector->name + " " + std::to_string(value));
}
void objc_msgSend_void_BOOL(id, SEL selector, BOOL value) {
  sim::record_call(selector->name + (value ? " YES" : " NO"));
}
BOOL objc_msgSend_BOOL(id, SEL selector) {
  sim::record_call(selector->name);
  std::lock_guard lock(g_mutex);
  // Only a selector named isOnActiveSpace answers the configured switch; every other BOOL message
  // answers NO.
  return selector->name == "isOnActiveSpace" ? g_on_active_space : NO;
}

CGSConnectionID _CGSDefaultConnection() {
  sim::record_call("_CGSDefaultConnection");
  // A fixed connection number, which then shows up again in CGSSetConnectionProperty's record.
  return 42;
}

CGError CGSSetConnectionProperty(CGSConnectionID connection, CGSConnectionID target, CFStringRef key, CFTypeRef value) {
  sim::record_call("CGSSetConnectionProperty " + std::to_string(connection) + " " + std::to_string(target) + " " +
                   cf::string_value(key) + " " + (cf::boolean_value(value) ? "true" : "false"));
  return kCGErrorSuccess;
}

bool AXIsProcessTrusted() {
  sim::record_call("AXIsProcessTrusted");
  std::lock_guard lock(g_mutex);
  return g_trusted;
}

bool run_open_tool(const std::string& argument) {
  // Recorded even when the tool is marked unavailable, so a test sees the attempt.
  sim::record_call("open " + argument);
  std::lock_guard lock(g_mutex);
  return g_open_available;
}

namespace sim {
void set_on_active_space(bool on_active_space) {
  std::lock_guard lock(g_mutex);
  g_on_active_space = on_active_space;
}
void set_accessibility_trusted(bool trusted) {
  std::lock_guard lock(g_mutex);
  g_trusted = trusted;
}
void set_open_tool_available(bool available) {
  std::lock_guard lock(g_mutex);
  g_open_available = available;
}
bool is_panel(void* object) { return runtime::has_class(object, "NSPanel"); }
void reset_windows() {
  std::lock_guard lock(g_mutex);
  g_on_active_space = true;
  g_trusted = true;
  g_open_available = true;
  // Also clears the runtime's class changes, which is_panel reads.
  runtime::reset_classes();
}
}  // namespace sim
}  // namespace host
