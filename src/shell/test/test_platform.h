#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/json.h"
#include "shell/platform.h"

namespace shell::testing {

// A window of the test backend: a record of what was asked of it.
struct TestWindow {
  WindowConfig config;
  bool visible = false;
  bool minimized = false;
  bool focused = false;
  bool ignores_cursor = false;
  bool on_top = false;
  PhysicalPosition position;
  PhysicalSize size;
  double scale = 1.0;
};

struct Emitted {
  std::string event;
  Json payload;
};

// The shell backend for tests: needs no display. Windows are records, every
// request is logged in order, emits are captured, and main-thread tasks run
// only when the test pumps them.
class TestPlatform : public Platform {
 public:
  TestPlatform();
  ~TestPlatform() override;

  // The instance the shell made most recently.
  static TestPlatform* current();

  // --- what the test reads -------------------------------------------------
  std::vector<std::string> log;  // "show overlay", "set_size overlay 1920x1080", ...
  std::vector<Emitted> emitted;
  std::map<std::string, std::vector<std::string>> scripts;  // window -> evaluated scripts
  std::map<std::string, TestWindow> windows;
  std::vector<std::string> created_order;
  std::optional<TrayConfig> tray;
  std::vector<Shortcut> grabbed;
  std::optional<ActivationPolicy> activation_policy;
  std::optional<int> exit_code;
  bool ready = false;

  // --- what the test sets --------------------------------------------------
  std::vector<Monitor> monitors;
  std::optional<std::string> monitors_error;
  CursorPosition cursor;
  std::optional<std::string> cursor_error;
  std::map<std::string, std::string> failures;  // "show overlay" -> error text
  bool refuse_posts = false;
  // Tasks posted from any thread, by whether they would wake a sleeping loop.
  std::atomic<int> hurried_posts{0};
  std::atomic<int> unhurried_posts{0};
  // Told of each request as it is made and of each task as it is posted, on the
  // calling thread: lets a test see what the state was at that moment.
  std::function<void(const std::string&)> on_request;
  std::function<void()> on_post;
  // Scripts stay with the page, unanswered, until complete_scripts().
  bool hold_scripts = false;

  // --- what the test does --------------------------------------------------
  // Runs queued main-thread tasks, including those they queue, until none is left.
  void pump();
  std::size_t queued_tasks();
  void page_message(const std::string& window, const std::string& text);
  // The web process behind the window's page ends.
  void end_web_process(const std::string& window);
  // The window's page host cannot run its page.
  void fail_page(const std::string& window);
  // The page's frames fail (false) or draw again.
  void page_drawing(const std::string& window, bool drawing);
  // The page answers every script it holds; returns how many.
  std::size_t complete_scripts();
  // A close request as the window manager makes it; true when it was prevented.
  bool request_close(const std::string& window);
  void press_shortcut(const Shortcut& shortcut, ShortcutState state);
  void click_menu(const std::string& id);
  void reopen();
  void system_exit();
  const TestWindow& window(const std::string& label) const;
  // Events captured with the given name, in order.
  std::vector<Json> emitted_payloads(const std::string& event) const;
  // Pumps, then takes the captured events of that name out of `emitted`, as JSON texts in order.
  std::vector<std::string> take_emitted(const std::string& event);

  // --- Platform ------------------------------------------------------------
  Result<void> init(const Context& context, PlatformEvents* events) override;
  void run(std::function<void()> on_ready) override;
  bool is_main_thread() const override;
  bool post(std::function<void()> task) override;
  bool post_unhurried(std::function<void()> task) override;
  void end(int code) override;
  Result<void> create_window(const WindowConfig& config) override;
  Result<void> show(const std::string& window) override;
  Result<void> hide(const std::string& window) override;
  Result<void> unminimize(const std::string& window) override;
  Result<void> focus(const std::string& window) override;
  Result<void> set_position(const std::string& window, PhysicalPosition position) override;
  Result<void> set_size(const std::string& window, PhysicalSize size) override;
  Result<void> set_ignore_cursor_events(const std::string& window, bool ignore) override;
  Result<void> set_always_on_top(const std::string& window, bool on_top) override;
  Result<void*> native_window(const std::string& window) override;
  Result<bool> is_visible(const std::string& window) override;
  Result<PhysicalPosition> outer_position(const std::string& window) override;
  Result<PhysicalSize> inner_size(const std::string& window) override;
  Result<double> scale_factor(const std::string& window) override;
  Result<void> evaluate_script(const std::string& window, const std::string& script) override;
  Result<void> deliver_script(const std::string& window, const std::string& script,
                              std::function<void()> done) override;
  Result<void> reload_page(const std::string& window) override;
  Result<std::vector<Monitor>> available_monitors() override;
  Result<CursorPosition> cursor_position() override;
  Result<void> set_activation_policy(ActivationPolicy policy) override;
  Result<void> register_shortcut(const Shortcut& shortcut) override;
  Result<void> unregister_shortcut(const Shortcut& shortcut) override;
  Result<void> create_tray(const TrayConfig& tray) override;
  void on_emit(const std::string& event, const std::string& payload_json) override;

  // Makes a window record minimised, as a user would.
  void minimize(const std::string& window);

 private:
  Result<void> record(const std::string& request);  // logs; fails when the test asked it to
  TestWindow* find(const std::string& window);
  bool queue(std::function<void()> task);

  PlatformEvents* m_events = nullptr;
  std::thread::id m_main;
  std::mutex m_tasks_mutex;
  std::deque<std::function<void()>> m_tasks;
  bool m_ended = false;
  std::vector<std::function<void()>> m_held_scripts;
};

}  // namespace shell::testing
