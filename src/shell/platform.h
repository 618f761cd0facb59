#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/context.h"
#include "shell/result.h"
#include "shell/types.h"

namespace shell {

// What a backend reports back to the shell core. Every call comes on the main thread.
class PlatformEvents {
 public:
  virtual ~PlatformEvents() = default;
  virtual void on_page_message(const std::string& window, const std::string& text) = 0;
  virtual void on_page_loaded(const std::string& window) = 0;
  // The web process behind the window's page ended (killed, out of memory, crashed).
  virtual void on_page_terminated(const std::string& window) = 0;
  // The window's page cannot run at all (its host failed): it is not loaded again.
  virtual void on_page_failed(const std::string& window) = 0;
  // The window's page runs but its frames fail, so that it draws nothing (false), or they draw again.
  virtual void on_page_drawing(const std::string& window, bool drawing) = 0;
  // Returns true when a handler prevented the close.
  virtual bool on_close_requested(const std::string& window) = 0;
  virtual void on_window_event(const std::string& window, WindowEvent::Kind kind) = 0;
  virtual void on_reopen() = 0;
  // The system asks the program to end (a termination signal, the session ending).
  virtual void on_exit_signal() = 0;
  virtual void on_shortcut(const Shortcut& shortcut, ShortcutState state) = 0;
  virtual void on_menu_click(const std::string& id) = 0;
};

struct TrayConfig {
  std::string id;
  Image icon;
  std::string tooltip;
  std::vector<MenuEntry> menu;
};

// One backend of the shell: GTK + WebKitGTK for the program, a display-free
// recorder for tests. The shell core owns the only instance and calls window
// operations on the main thread only.
class Platform {
 public:
  virtual ~Platform() = default;

  virtual Result<void> init(const Context& context, PlatformEvents* events) = 0;
  // Runs the event loop; on_ready is called inside it once. Returns only in the
  // test backend, after on_ready.
  virtual void run(std::function<void()> on_ready) = 0;
  virtual bool is_main_thread() const = 0;
  // Queues a task for the main loop from any thread without waiting.
  virtual bool post(std::function<void()> task) = 0;
  // The same, but a loop asleep is not woken for it: it runs with the loop's next wake-up, for
  // whatever reason, or with the next task posted with post().
  virtual bool post_unhurried(std::function<void()> task) { return post(std::move(task)); }
  // The loop has delivered the exit event: end with this code.
  virtual void end(int code) = 0;

  virtual Result<void> create_window(const WindowConfig& config) = 0;
  virtual Result<void> show(const std::string& window) = 0;
  virtual Result<void> hide(const std::string& window) = 0;
  virtual Result<void> unminimize(const std::string& window) = 0;
  virtual Result<void> focus(const std::string& window) = 0;
  virtual Result<void> set_position(const std::string& window, PhysicalPosition position) = 0;
  virtual Result<void> set_size(const std::string& window, PhysicalSize size) = 0;
  virtual Result<void> set_ignore_cursor_events(const std::string& window, bool ignore) = 0;
  virtual Result<void> set_always_on_top(const std::string& window, bool on_top) = 0;
  virtual Result<void*> native_window(const std::string& window) = 0;
  virtual Result<bool> is_visible(const std::string& window) = 0;
  virtual Result<PhysicalPosition> outer_position(const std::string& window) = 0;
  virtual Result<PhysicalSize> inner_size(const std::string& window) = 0;
  virtual Result<double> scale_factor(const std::string& window) = 0;
  virtual Result<void> evaluate_script(const std::string& window, const std::string& script) = 0;
  // Evaluates a script and calls done on the main thread once the page has run
  // it (or can no longer run it). Without a result from the page, at once.
  virtual Result<void> deliver_script(const std::string& window, const std::string& script,
                                      std::function<void()> done) {
    auto evaluated = evaluate_script(window, script);
    done();
    return evaluated;
  }
  // Loads the window's page again in a new web process.
  virtual Result<void> reload_page(const std::string& window) = 0;

  virtual Result<std::vector<Monitor>> available_monitors() = 0;
  virtual Result<CursorPosition> cursor_position() = 0;
  // The pointer position read on the calling worker thread itself, for a worker that asks many
  // times a second; nothing when the backend answers only on the main thread. Any thread.
  virtual std::optional<Result<CursorPosition>> cursor_position_on_this_thread() { return std::nullopt; }
  virtual Result<void> set_activation_policy(ActivationPolicy policy) = 0;

  virtual Result<void> register_shortcut(const Shortcut& shortcut) = 0;
  virtual Result<void> unregister_shortcut(const Shortcut& shortcut) = 0;
  virtual Result<void> create_tray(const TrayConfig& tray) = 0;

  // Every event that goes out to the pages, before delivery (tests record it).
  virtual void on_emit(const std::string& /*event*/, const std::string& /*payload_json*/) {}
};

// Defined by the backend linked into the executable.
std::unique_ptr<Platform> make_platform();

}  // namespace shell
