#include "platform/macos/overlay_level.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "host/objc_runtime.h"
#include "shell/panic.h"

namespace glimra {

std::atomic<bool> OVERLAY_ON_ACTIVE_SPACE{true};

namespace {

constexpr host::NSInteger kScreenSaverWindowLevel = 1000;
constexpr host::NSUInteger kJoinAllSpacesAndFullScreenAuxiliary = 1 | 256;
constexpr host::NSUInteger kNonactivatingPanelStyle = 128;

std::once_flag g_panel_once;
std::once_flag g_connection_once;

// Selectors and the panel class, resolved on first use and kept.
struct Selectors {
  host::SEL set_level = host::sel_registerName("setLevel:");
  host::SEL set_collection_behavior = host::sel_registerName("setCollectionBehavior:");
  host::SEL set_ignores_mouse_events = host::sel_registerName("setIgnoresMouseEvents:");
  host::SEL is_on_active_space = host::sel_registerName("isOnActiveSpace");
  host::SEL set_style_mask = host::sel_registerName("setStyleMask:");
  host::SEL set_floating_panel = host::sel_registerName("setFloatingPanel:");
  host::SEL set_becomes_key_only_if_needed = host::sel_registerName("setBecomesKeyOnlyIfNeeded:");
  host::SEL set_hides_on_deactivate = host::sel_registerName("setHidesOnDeactivate:");
};

const Selectors& selectors() {
  static const Selectors cached;
  return cached;
}

}  // namespace

void make_overlay_panel(void* ns_window) {
  static const host::Class panel_class = host::objc_getClass("NSPanel");
  if (!panel_class) shell::panic("the NSPanel class is missing");
  const Selectors& sel = selectors();
  host::object_setClass(ns_window, panel_class);
  host::objc_msgSend_void_NSUInteger(ns_window, sel.set_style_mask, kNonactivatingPanelStyle);
  host::objc_msgSend_void_BOOL(ns_window, sel.set_floating_panel, host::YES);
  host::objc_msgSend_void_BOOL(ns_window, sel.set_becomes_key_only_if_needed, host::YES);
  host::objc_msgSend_void_BOOL(ns_window, sel.set_hides_on_deactivate, host::NO);
}

void apply_overlay_level(const shell::Window& overlay) {
  auto native = overlay.native_window();
  if (!native) {
    std::string line = "[glimra] apply_overlay_level: ns_window() failed: " + native.error().message + "\n";
    std::fputs(line.c_str(), stderr);
    return;
  }
  void* window = native.value();
  std::call_once(g_panel_once, [window] { make_overlay_panel(window); });
  const Selectors& sel = selectors();
  host::objc_msgSend_void_NSInteger(window, sel.set_level, kScreenSaverWindowLevel);
  host::objc_msgSend_void_NSUInteger(window, sel.set_collection_behavior, kJoinAllSpacesAndFullScreenAuxiliary);
  host::objc_msgSend_void_BOOL(window, sel.set_ignores_mouse_events, host::YES);
  OVERLAY_ON_ACTIVE_SPACE.store(host::objc_msgSend_BOOL(window, sel.is_on_active_space), std::memory_order_relaxed);
}

shell::Result<void> post_apply_overlay_level(const shell::AppHandle& app, const shell::Window& overlay) {
  return app.run_on_main_thread([window = overlay] { apply_overlay_level(window); });
}

void allow_background_cursor_hiding() {
  std::call_once(g_connection_once, [] {
    host::CGSConnectionID connection = host::_CGSDefaultConnection();
    host::CFStringRef key = host::CFStringCreateWithCString(nullptr, "SetsCursorInBackground", host::kCFStringEncodingUTF8);
    (void)host::CGSSetConnectionProperty(connection, connection, key, host::kCFBooleanTrue);
    host::CFRelease(key);
  });
}

}  // namespace glimra
