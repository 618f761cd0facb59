#include "platform/macos/context_watcher.h"

#include <cstdint>
#include <cstdio>
#include <thread>

#include "host/apple_script.h"
#include "host/io_pm_assertions.h"
#include "host/objc_autorelease.h"
#include "host/workspace.h"
#include "lib/app_state.h"
#include "platform/macos/foreground_string.h"
#include "platform/macos/tab_reader_script.h"

namespace glimra {
namespace {

void write_line(const std::string& line) { std::fputs((line + "\n").c_str(), stderr); }

// A string made here and released with the object; the text ends at its first NUL.
struct OwnedString {
  explicit OwnedString(const std::string& text)
      : ref(host::CFStringCreateWithCString(nullptr, text.c_str(), host::kCFStringEncodingUTF8)) {}
  ~OwnedString() { host::CFRelease(ref); }
  OwnedString(const OwnedString&) = delete;
  OwnedString& operator=(const OwnedString&) = delete;
  host::CFStringRef ref;
};

}  // namespace

std::string frontmost_application_name() {
  host::NSWorkspaceRef workspace = host::NSWorkspace_sharedWorkspace();
  if (!workspace) return "";
  host::NSRunningApplicationRef application = host::NSWorkspace_frontmostApplication(workspace);
  if (!application) return "";
  host::CFStringRef name = host::NSRunningApplication_localizedName(application);
  return name ? host::cf::string_value(name) : "";
}

std::string run_tab_reader(const std::string& app_name) {
  OwnedString source(tab_reader_script(escape_for_apple_script(app_name)));
  host::NSAppleScriptRef script = host::NSAppleScript_initWithSource(host::NSAppleScript_alloc(), source.ref);
  if (!script) return "";
  std::string result;
  host::CFDictionaryRef error_info = nullptr;
  if (host::NSAppleEventDescriptorRef descriptor = host::NSAppleScript_executeAndReturnError(script, &error_info)) {
    if (host::CFStringRef text = host::NSAppleEventDescriptor_stringValue(descriptor)) result = host::cf::string_value(text);
  } else if (error_info) {
    OwnedString key("NSAppleScriptErrorMessage");
    if (host::CFTypeRef message = host::NSDictionary_objectForKey(error_info, key.ref)) {
      write_line("[glimra] AppleScript error: " + host::cf::string_value(message));
    }
  }
  host::CFRelease(script);
  return result;
}

bool display_kept_awake() {
  host::CFDictionaryRef status = nullptr;
  if (host::IOPMCopyAssertionsStatus(&status) != host::kIOReturnSuccess || !status) {
    // A failed call hands over nothing.
    return false;
  }
  bool kept_awake = false;
  OwnedString key("PreventUserIdleDisplaySleep");
  if (const void* value = host::CFDictionaryGetValue(status, key.ref)) {
    int32_t count = 0;
    kept_awake = host::CFNumberGetValue(static_cast<host::CFNumberRef>(value), host::kCFNumberSInt32Type, &count) &&
                 count >= 1;
  }
  host::CFRelease(status);
  return kept_awake;
}

void ContextWatcher::pass() {
  if (!m_app.state<AppState>()->enabled.load()) return;

  void* pool = host::objc_autoreleasePoolPush();
  std::string name = frontmost_application_name();
  std::string foreground = foreground_string(name, run_tab_reader(name));
  host::objc_autoreleasePoolPop(pool);

  if (foreground != m_last_foreground) {
    m_last_foreground = foreground;
    write_line("[glimra] fg-window: " + escaped_literal(foreground));
    (void)m_app.emit("fg-window", shell::Json(foreground));
  }

  bool media = display_kept_awake();
  if (m_last_media != media) {
    write_line(std::string("[glimra] media-active -> ") + (media ? "true" : "false"));
    (void)m_app.emit("media", shell::Json(media));
    m_last_media = media;
  }
}

void run_context_watcher(shell::AppHandle app) {
  ContextWatcher watcher(std::move(app));
  for (;;) {
    std::this_thread::sleep_for(kContextWatchPeriod);
    watcher.pass();
  }
}

}  // namespace glimra
