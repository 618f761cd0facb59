#include "lib/setup.h"

#include "lib/cursor_tracker.h"
#include "lib/switch.h"
#include "lib/tray.h"
#include "platform/macos/context_watcher.h"
#include "platform/macos/overlay_level.h"
#include "platform/macos/watchers.h"
#include "shell/panic.h"
#include "shell/thread.h"

namespace glimra {
namespace {

// A worker that cannot be started is fatal.
void start_worker(std::function<void()> body) {
  if (auto started = shell::spawn_thread(std::move(body)); !started) shell::panic(started.error().message);
}

}  // namespace

shell::Result<void> setup_app(shell::App& app) {
  (void)app.handle().set_activation_policy(shell::ActivationPolicy::Regular);
  shell::AppHandle handle = app.handle();

  if (auto overlay = handle.get_window("overlay")) {
    (void)overlay->set_ignore_cursor_events(true);
    apply_overlay_level(*overlay);
  }

  if (auto settings = handle.get_window("settings")) {
    shell::Window held = *settings;
    (void)settings->on_window_event([held](const shell::WindowEvent& event) { on_settings_window_event(held, event); });
  }

  if (auto registered = handle.global_shortcut().register_shortcut(TOGGLE_SHORTCUT); !registered) return registered;
  if (auto tray = build_tray(handle); !tray) return tray;

  start_worker([tracker_handle = handle] { run_cursor_tracker(tracker_handle); });
  start_worker([watcher_handle = handle] { run_context_watcher(watcher_handle); });

  start_watchers(handle);
  open_settings_window(handle);
  return shell::ok();
}

}  // namespace glimra
