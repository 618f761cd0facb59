/*
 * Routes page commands by name to reads and writes of the shared AppState, to quitting, and to the
 * trace service, answering through the call's responder. It also turns presses of the toggle
 * shortcut into a flip of the enabled flag. Names it handles return true even when the call is
 * rejected.
 */
#include "lib/commands.h"

#include "lib/app_state.h"
#include "lib/cursor_restore.h"
#include "lib/page_trace.h"
#include "lib/setup.h"
#include "lib/switch.h"

namespace glimra {

bool dispatch_command(shell::CommandCall& call) {
  if (call.name == "glimra_get_enabled") {
    call.responder.resolve(call.app.state<AppState>()->enabled.load());
    return true;
  }
  if (call.name == "glimra_set_enabled") {
    auto on = call.arg_bool("on");
    if (!on) {
      // An unreadable on argument is rejected with its error's message and still counts as
      // handled.
      call.responder.reject(on.error().message);
      return true;
    }
    set_enabled(call.app, on.value());
    call.responder.resolve(nullptr);
    return true;
  }
  if (call.name == "glimra_quit") {
    // The system pointer is shown again before exit is requested.
    restore_system_cursor();
    call.app.exit(0);
    call.responder.resolve(nullptr);
    return true;
  }
  if (call.name == "glimra_overlay_extent") {
    // Only the overlay's own page knows what its window must hold.
    if (call.window != "overlay") {
      call.responder.reject("command `glimra_overlay_extent` is for the overlay page only");
      return true;
    }
    auto extent = parse_overlay_extent(call.args);
    if (!extent) {
      call.responder.reject(extent.error().message);
      return true;
    }
    call.app.state<AppState>()->overlay_extent.set(extent.value());
    call.responder.resolve(nullptr);
    return true;
  }
  if (call.name == "glimra_trace") {
    serve_trace_command(call);
    return true;
  }
  return false;
}

void on_global_shortcut(const shell::AppHandle& app, const shell::Shortcut& shortcut, const shell::ShortcutEvent& event) {
  // Only non-released events act, and the id, modifiers and key must all match, so each press
  // toggles once.
  if (event.state == shell::ShortcutState::Released) return;
  if (event.id != TOGGLE_SHORTCUT.id() || shortcut.modifiers != TOGGLE_SHORTCUT.modifiers ||
      shortcut.key_code != TOGGLE_SHORTCUT.key_code) {
    return;
  }
  // Writes the negation through set_enabled, the same path glimra_set_enabled takes.
  bool enabled = app.state<AppState>()->enabled.load();
  set_enabled(app, !enabled);
}

}  // namespace glimra
