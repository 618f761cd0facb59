#include "lib/switch.h"

#include "host/core_graphics.h"
#include "lib/app_state.h"
#include "lib/cursor_restore.h"
#include "platform/macos/overlay_level.h"

namespace glimra {

void set_enabled(const shell::AppHandle& app, bool on) {
  auto state = app.state<AppState>();
  state->enabled.store(on);  // before the pointer: see the tracker's re-check after its hide
  if (auto overlay = app.get_window("overlay")) {
    if (on) {
      allow_background_cursor_hiding();
      host::CGDisplayHideCursor(host::CGMainDisplayID());
      (void)overlay->show();
    } else {
      restore_system_cursor();
      (void)overlay->hide();
    }
  }
  (void)app.emit("enabled", on);
}

void open_settings_window(const shell::AppHandle& app) {
  auto settings = app.get_window("settings");
  if (!settings) return;
  (void)settings->show();
  (void)settings->unminimize();
  (void)settings->set_focus();
}

void on_reopen(const shell::AppHandle& app) { open_settings_window(app); }

void on_settings_window_event(const shell::Window& settings, const shell::WindowEvent& event) {
  if (event.kind != shell::WindowEvent::Kind::CloseRequested) return;
  if (event.prevent_close) event.prevent_close();
  (void)settings.hide();
}

}  // namespace glimra
