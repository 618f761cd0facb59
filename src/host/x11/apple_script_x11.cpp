// NSAppleScript on X11: the script is evaluated here, and the browsers it
// tells answer from the active window. Linux browsers show the active tab's
// title in their window title; no browser tells its address to X, so every
// address is empty.
#include <optional>
#include <string>

#include "host/apple_script.h"
#include "host/common/cf_object.h"
#include "host/x11/active_window.h"
#include "host/x11/app_names.h"
#include "host/x11/apple_script_eval.h"
#include "host/common/autorelease.h"
#include "host/x11/x_display.h"
#include "host/x11/x_errors.h"

namespace host {
namespace {

constexpr int64_t kCannotGetError = -1728;
constexpr int64_t kCompileError = -2741;

struct Script : CFObject {
  Script() : CFObject(Kind::Other) {}
  bool initialised = false;
  std::string source;
};

struct Descriptor : CFObject {
  explicit Descriptor(std::optional<std::string> t) : CFObject(Kind::Other), text(std::move(t)) {}
  std::optional<std::string> text;
};

// Error messages go to a log line: no control characters in them.
std::string printable(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return text;
}

class ActiveWindowBrowsers : public x11::apple_script::Applications {
 public:
  std::optional<std::string> get(std::string_view application, std::string_view reference,
                                 std::string& error) override {
    std::string app(application);
    Display* display = x11::shared_display();
    x11::tolerate_errors_on(display);
    auto window = x11::read_active_window(display);
    std::optional<std::string> front = window ? x11::application_name(x11::WindowIdentity{window->instance, window->class_name, window->gtk_application_id, window->executable}) : std::nullopt;
    auto browser = window ? x11::browser_name(window->instance, window->class_name) : std::nullopt;
    // Only the application in front shows its window to us.
    if (!front || !browser || !x11::apple_script::equal_ignoring_case(*front, app)) {
      error = printable(app + " got an error: Can\u2019t get front window.");
      return std::nullopt;
    }
    if (reference == "title of active tab of front window" || reference == "name of current tab of front window" ||
        reference == "name of front window") {
      return x11::tab_title(*browser, window->title);
    }
    if (reference == "url of active tab of front window" || reference == "url of current tab of front window") {
      return std::string();
    }
    error = printable(app + " got an error: Can\u2019t get " + std::string(reference) + ".");
    return std::nullopt;
  }
};

}  // namespace

NSAppleScriptRef NSAppleScript_alloc() { return new Script(); }

NSAppleScriptRef NSAppleScript_initWithSource(NSAppleScriptRef allocated, CFStringRef source) {
  auto* script = const_cast<Script*>(dynamic_cast<const Script*>(allocated));
  if (!script || !cf::is_string(source)) {
    CFRelease(allocated);
    return nullptr;
  }
  script->source = cf::string_value(source);
  script->initialised = true;
  return script;
}

NSAppleEventDescriptorRef NSAppleScript_executeAndReturnError(NSAppleScriptRef script, CFDictionaryRef* error_info) {
  auto* s = dynamic_cast<const Script*>(script);
  if (!s || !s->initialised) return nullptr;
  ActiveWindowBrowsers browsers;
  auto outcome = x11::apple_script::run(s->source, browsers);
  if (!outcome.error) return autorelease(new Descriptor(outcome.result));
  if (error_info) {
    CFStringRef message = cf::make_string(printable(*outcome.error));
    CFNumberRef number = cf::make_number(outcome.error->rfind("Expected", 0) == 0 ? kCompileError : kCannotGetError);
    *error_info = autorelease(
        cf::make_dictionary({{"NSAppleScriptErrorMessage", message}, {"NSAppleScriptErrorNumber", number}}));
    CFRelease(message);
    CFRelease(number);
  }
  return nullptr;
}

CFStringRef NSAppleEventDescriptor_stringValue(NSAppleEventDescriptorRef descriptor) {
  auto* d = dynamic_cast<const Descriptor*>(descriptor);
  if (!d || !d->text) return nullptr;
  return autorelease(cf::make_string(*d->text));
}

CFTypeRef NSDictionary_objectForKey(CFDictionaryRef dictionary, CFStringRef key) {
  return static_cast<CFTypeRef>(CFDictionaryGetValue(dictionary, key));
}

}  // namespace host
