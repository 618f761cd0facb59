#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "shell/context.h"
#include "shell/json.h"
#include "shell/result.h"
#include "shell/types.h"

namespace shell {

class Core;
class AppHandle;

// A copyable handle to one configured window, found by label.
// Operations may be called from any thread: from the main thread they are
// carried out at once; from another thread requests are queued to the main
// loop without waiting, and queries wait for the main thread's answer.
class Window {
 public:
  Window(std::shared_ptr<Core> core, std::string label);

  const std::string& label() const { return m_label; }

  Result<void> show() const;
  Result<void> hide() const;
  Result<void> unminimize() const;
  Result<void> set_focus() const;
  Result<void> set_position(PhysicalPosition position) const;
  Result<void> set_size(PhysicalSize size) const;
  Result<void> set_ignore_cursor_events(bool ignore) const;
  Result<void> set_always_on_top(bool on_top) const;

  // The backend's native window object. Main thread only.
  Result<void*> native_window() const;

  Result<bool> is_visible() const;
  Result<PhysicalPosition> outer_position() const;
  Result<PhysicalSize> inner_size() const;
  Result<double> scale_factor() const;
  Result<std::vector<Monitor>> available_monitors() const;
  Result<CursorPosition> cursor_position() const;
  // False while the window's page is gone: from the end of its web process
  // until it has loaded again, or for good once it is no longer reloaded; and
  // while it runs but its frames fail, so that it draws nothing. Any thread.
  bool page_running() const;

  // The handler receives every event of this window, on the main thread, for
  // the rest of the run.
  Result<void> on_window_event(std::function<void(const WindowEvent&)> handler) const;

 private:
  std::shared_ptr<Core> m_core;
  std::string m_label;
};

// The global-shortcut service: registrations are answered before the caller
// goes on; presses and releases go to the service-wide handler on the main thread.
class GlobalShortcuts {
 public:
  explicit GlobalShortcuts(std::weak_ptr<Core> core) : m_core(std::move(core)) {}
  Result<void> register_shortcut(const Shortcut& shortcut) const;
  Result<void> unregister_shortcut(const Shortcut& shortcut) const;
  bool is_registered(const Shortcut& shortcut) const;

 private:
  std::weak_ptr<Core> m_core;
};

using ShortcutHandler = std::function<void(const AppHandle&, const Shortcut&, const ShortcutEvent&)>;

struct TrayIcon {
  std::string id;
  Image icon;
  std::string tooltip;
  std::vector<MenuEntry> menu;
  std::function<void(const AppHandle&, const std::string& item_id)> on_menu_event;
};

// The copyable handle to the running application: managed state, windows, events.
class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<Core> core);

  template <class T>
  std::shared_ptr<T> state() const {
    return std::static_pointer_cast<T>(state_by_type(std::type_index(typeid(T))));
  }

  std::optional<Window> get_window(const std::string& label) const;

  // Sends an event to every page. Any thread; never waits.
  Result<void> emit(const std::string& event, const Json& payload) const;
  // The same for an event that may wait for the main loop's next wake-up (at most until another
  // event or task wakes it) rather than cause one: one that tells nothing new.
  Result<void> emit_unhurried(const std::string& event, const Json& payload) const;

  // Asks the event loop to end with this code: an exit-requested event, then
  // the exit event, then the process ends.
  void exit(int code) const;

  // Queues a task for the main thread; the task is dropped unrun when the loop
  // cannot take it.
  Result<void> run_on_main_thread(std::function<void()> task) const;

  Result<void> set_activation_policy(ActivationPolicy policy) const;
  Result<void> create_tray(TrayIcon tray) const;
  GlobalShortcuts global_shortcut() const;

  const Context& context() const;

 private:
  std::shared_ptr<void> state_by_type(std::type_index type) const;
  std::shared_ptr<Core> m_core;
};

// Answers one page command call: once, with a JSON value or an error text.
// A responder dropped without an answer rejects the call.
class Responder {
 public:
  explicit Responder(std::function<void(bool ok, const Json& value)> settle);
  void resolve(const Json& value);
  void reject(const std::string& message);
  bool answered() const;

 private:
  struct Slot;
  std::shared_ptr<Slot> m_slot;
};

// The shell's error for a command argument it cannot use, naming the argument and the command.
Error invalid_argument(const std::string& member, const std::string& command, const std::string& why);

struct CommandCall {
  std::string name;
  Json args;  // always an object
  std::string window;
  AppHandle app;
  Responder responder;

  // The member `name` of the arguments as a boolean, or the shell's
  // invalid-argument error naming the argument and the command.
  Result<bool> arg_bool(const std::string& member) const;
};

// Returns true when it served the command (answered or rejected before
// returning); false leaves the call to the shell, which rejects it.
using CommandDispatcher = std::function<bool(CommandCall&)>;

using RunEventHandler = std::function<void(const AppHandle&, const RunEvent&)>;

class App;
using SetupHook = std::function<Result<void>(App&)>;

// A built application, not yet running.
class App {
 public:
  explicit App(std::shared_ptr<Core> core);
  AppHandle handle() const;
  // Runs the event loop on the main thread. The process ends inside it with the
  // exit code (the test backend returns instead).
  void run(RunEventHandler on_run_event);

 private:
  std::shared_ptr<Core> m_core;
};

class Builder {
 public:
  Builder();

  template <class T>
  Builder& manage(std::shared_ptr<T> state) {
    return manage_by_type(std::type_index(typeid(T)), std::move(state));
  }
  Builder& invoke_handler(CommandDispatcher dispatcher);
  Builder& global_shortcut_handler(ShortcutHandler handler);
  Builder& setup(SetupHook hook);

  Result<App> build(Context context);

 private:
  Builder& manage_by_type(std::type_index type, std::shared_ptr<void> state);
  std::shared_ptr<Core> m_core;
};

}  // namespace shell
