#include "host/sim/sim_workspace.h"

#include <mutex>

#include "host/apple_script.h"
#include "host/common/cf_object.h"
#include "host/common/autorelease.h"
#include "host/common/workspace_objects.h"
#include "host/sim/sim_log.h"
#include "host/workspace.h"

namespace host {
namespace {

struct SimWorkspace : CFObject {
  SimWorkspace() : CFObject(Kind::Other, true) {}
};

struct SimRunningApplication : CFObject {
  explicit SimRunningApplication(std::optional<std::string> n) : CFObject(Kind::Other), name(std::move(n)) {}
  std::optional<std::string> name;
};

struct SimAppleScript : CFObject {
  SimAppleScript() : CFObject(Kind::Other) {}
  bool initialised = false;
};

struct SimDescriptor : CFObject {
  explicit SimDescriptor(std::optional<std::string> t) : CFObject(Kind::Other), text(std::move(t)) {}
  std::optional<std::string> text;
};

enum class ScriptOutcome { Result, ResultWithoutText, Error, ErrorWithoutMessage, ErrorWithoutInfo, Unavailable };

std::mutex g_mutex;
bool g_has_frontmost = false;
std::optional<std::string> g_frontmost_name;
ScriptOutcome g_outcome = ScriptOutcome::Result;
std::string g_outcome_text;
std::vector<std::string> g_sources;

}  // namespace

NSRunningApplicationRef NSWorkspace_frontmostApplication(NSWorkspaceRef) {
  sim::record_call("frontmostApplication");
  std::lock_guard lock(g_mutex);
  if (!g_has_frontmost) return nullptr;
  return autoreleased(new RunningApplicationObject(g_frontmost_name));
}

NSAppleScriptRef NSAppleScript_alloc() { return new SimAppleScript(); }

NSAppleScriptRef NSAppleScript_initWithSource(NSAppleScriptRef allocated, CFStringRef source) {
  auto* script = const_cast<SimAppleScript*>(dynamic_cast<const SimAppleScript*>(allocated));
  std::lock_guard lock(g_mutex);
  g_sources.push_back(cf::string_value(source));
  if (!script || !cf::is_string(source) || g_outcome == ScriptOutcome::Unavailable) {
    CFRelease(allocated);
    return nullptr;
  }
  script->initialised = true;
  return script;
}

NSAppleEventDescriptorRef NSAppleScript_executeAndReturnError(NSAppleScriptRef script, CFDictionaryRef* error_info) {
  sim::record_call("executeAndReturnError");
  std::lock_guard lock(g_mutex);
  auto* s = dynamic_cast<const SimAppleScript*>(script);
  if (!s || !s->initialised) return nullptr;
  switch (g_outcome) {
    case ScriptOutcome::Result:
      return autoreleased(new SimDescriptor(g_outcome_text));
    case ScriptOutcome::ResultWithoutText:
      return autoreleased(new SimDescriptor(std::nullopt));
    case ScriptOutcome::Error: {
      CFStringRef message = cf::make_string(g_outcome_text);
      CFNumberRef number = cf::make_number(-2753);
      if (error_info) {
        *error_info = autoreleased(
            cf::make_dictionary({{"NSAppleScriptErrorMessage", message}, {"NSAppleScriptErrorNumber", number}}));
      }
      CFRelease(message);
      CFRelease(number);
      return nullptr;
    }
    case ScriptOutcome::ErrorWithoutMessage:
      if (error_info) *error_info = autoreleased(cf::make_dictionary({}));
      return nullptr;
    default:
      return nullptr;
  }
}

CFStringRef NSAppleEventDescriptor_stringValue(NSAppleEventDescriptorRef descriptor) {
  auto* d = dynamic_cast<const SimDescriptor*>(descriptor);
  if (!d || !d->text) return nullptr;
  return autoreleased(cf::make_string(*d->text));
}

CFTypeRef NSDictionary_objectForKey(CFDictionaryRef dictionary, CFStringRef key) {
  return static_cast<CFTypeRef>(CFDictionaryGetValue(dictionary, key));
}

namespace sim {
namespace {
void set_outcome(ScriptOutcome outcome, std::string text = "") {
  std::lock_guard lock(g_mutex);
  g_outcome = outcome;
  g_outcome_text = std::move(text);
}
}  // namespace

void set_frontmost_application(std::optional<std::string> localized_name) {
  std::lock_guard lock(g_mutex);
  g_has_frontmost = true;
  g_frontmost_name = std::move(localized_name);
}

void set_no_frontmost_application() {
  std::lock_guard lock(g_mutex);
  g_has_frontmost = false;
  g_frontmost_name.reset();
}

void set_script_result(const std::string& text) { set_outcome(ScriptOutcome::Result, text); }
void set_script_result_without_text() { set_outcome(ScriptOutcome::ResultWithoutText); }
void set_script_error(std::optional<std::string> message) {
  if (message) {
    set_outcome(ScriptOutcome::Error, *message);
  } else {
    set_outcome(ScriptOutcome::ErrorWithoutMessage);
  }
}
void set_script_error_without_info() { set_outcome(ScriptOutcome::ErrorWithoutInfo); }
void set_script_unavailable() { set_outcome(ScriptOutcome::Unavailable); }

std::vector<std::string> script_sources() {
  std::lock_guard lock(g_mutex);
  return g_sources;
}

void reset_workspace() {
  std::lock_guard lock(g_mutex);
  g_has_frontmost = false;
  g_frontmost_name.reset();
  g_outcome = ScriptOutcome::Result;
  g_outcome_text.clear();
  g_sources.clear();
}

}  // namespace sim
}  // namespace host
