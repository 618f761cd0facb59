/*
 * Implements the display-free Platform backend that make_platform returns in test builds, plus the
 * hooks a test drives it with. Most window and tray requests pass through record, which appends
 * the request text to log, reports it to on_request and fails it when failures holds that exact
 * text. Window state lives in TestWindow records keyed by label. Tasks posted from any thread wait
 * in a mutex-guarded deque until the test calls pump, and end empties and closes that queue.
 * Simulated user and system events go straight to the PlatformEvents pointer that init stored, so
 * init must run before any of them.
 */
#include "shell/test/test_platform.h"

#include <atomic>
#include <stdexcept>

namespace shell {

std::unique_ptr<Platform> make_platform() { return std::make_unique<testing::TestPlatform>(); }

namespace testing {
namespace {
// Each constructor sets this; a destructor clears it only while it still points at that instance,
// so destroying an older platform after a newer one was made leaves the newer one current.
std::atomic<TestPlatform*> g_current{nullptr};

// Builds the shortcut part of register and unregister log entries and failure keys, with modifiers
// in fixed order and then the decimal key code: Control and Shift with key code 65 give
// "Control+Shift+65".
std::string shortcut_text(const Shortcut& s) {
  std::string text;
  if (s.modifiers.control) text += "Control+";
  if (s.modifiers.shift) text += "Shift+";
  if (s.modifiers.alt) text += "Alt+";
  if (s.modifiers.super) text += "Super+";
  return text + std::to_string(s.key_code);
}
}  // namespace

// is_main_thread compares against the thread that constructed the platform.
TestPlatform::TestPlatform() : m_main(std::this_thread::get_id()) { g_current = this; }

TestPlatform::~TestPlatform() {
  TestPlatform* self = this;
  g_current.compare_exchange_strong(self, nullptr);
}

TestPlatform* TestPlatform::current() { return g_current; }

// The request is logged and on_request is told before the failure lookup, so a failed request
// still shows in log. The lookup is by exact text: failures["show overlay"] = "boom" makes
// show("overlay") return the error "boom".
Result<void> TestPlatform::record(const std::string& request) {
  log.push_back(request);
  if (on_request) on_request(request);
  auto failure = failures.find(request);
  if (failure != failures.end()) return error(failure->second);
  return ok();
}

TestWindow* TestPlatform::find(const std::string& window) {
  auto it = windows.find(window);
  return it == windows.end() ? nullptr : &it->second;
}

const TestWindow& TestPlatform::window(const std::string& label) const {
  auto it = windows.find(label);
  if (it == windows.end()) throw std::out_of_range("no test window " + label);
  return it->second;
}

// Each task is popped under the lock and run after the lock is released, so a task may post more
// tasks without deadlock, and those run in the same call.
void TestPlatform::pump() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(m_tasks_mutex);
      if (m_tasks.empty()) return;
      task = std::move(m_tasks.front());
      m_tasks.pop_front();
    }
    task();
  }
}

std::size_t TestPlatform::queued_tasks() {
  std::lock_guard lock(m_tasks_mutex);
  return m_tasks.size();
}

void TestPlatform::page_message(const std::string& window, const std::string& text) {
  m_events->on_page_message(window, text);
}

void TestPlatform::end_web_process(const std::string& window) {
  log.push_back("web_process_ended " + window);
  m_events->on_page_terminated(window);
}

void TestPlatform::fail_page(const std::string& window) {
  log.push_back("page_failed " + window);
  m_events->on_page_failed(window);
}

void TestPlatform::page_drawing(const std::string& window, bool drawing) {
  m_events->on_page_drawing(window, drawing);
}

// The held callbacks are moved out before any runs, so a callback that delivers another held
// script adds to the new list and waits for the next call; the count covers only the callbacks run
// now.
std::size_t TestPlatform::complete_scripts() {
  auto held = std::move(m_held_scripts);
  // A moved-from vector is valid but unspecified, so it is cleared to be certainly empty.
  m_held_scripts.clear();
  for (auto& done : held) done();
  return held.size();
}

// The record is erased and Destroyed sent only when the handler did not prevent the close and a
// record with that label existed.
bool TestPlatform::request_close(const std::string& window) {
  log.push_back("close_requested " + window);
  bool prevented = m_events->on_close_requested(window);
  if (!prevented && windows.erase(window)) m_events->on_window_event(window, WindowEvent::Kind::Destroyed);
  return prevented;
}

void TestPlatform::press_shortcut(const Shortcut& shortcut, ShortcutState state) {
  m_events->on_shortcut(shortcut, state);
}

void TestPlatform::click_menu(const std::string& id) { m_events->on_menu_click(id); }
void TestPlatform::reopen() { m_events->on_reopen(); }
void TestPlatform::system_exit() { m_events->on_exit_signal(); }

// Unknown labels are ignored, where the Platform operations return an error.
void TestPlatform::minimize(const std::string& window) {
  if (auto* w = find(window)) {
    w->minimized = true;
    w->focused = false;
  }
}

std::vector<Json> TestPlatform::emitted_payloads(const std::string& event) const {
  std::vector<Json> out;
  for (const auto& e : emitted) {
    if (e.event == event) out.push_back(e.payload);
  }
  return out;
}

// Pumping first includes events emitted by queued tasks. Matching entries are removed and the rest
// keep their order, so a second call returns only newer ones.
std::vector<std::string> TestPlatform::take_emitted(const std::string& event) {
  pump();
  std::vector<std::string> out;
  for (auto it = emitted.begin(); it != emitted.end();) {
    if (it->event == event) {
      out.push_back(it->payload.dump());
      it = emitted.erase(it);
    } else {
      ++it;
    }
  }
  return out;
}

Result<void> TestPlatform::init(const Context&, PlatformEvents* events) {
  m_events = events;
  return ok();
}

// No loop: on_ready runs at once on the calling thread, and posted tasks run only when the test
// pumps.
void TestPlatform::run(std::function<void()> on_ready) {
  ready = true;
  on_ready();
}

bool TestPlatform::is_main_thread() const { return std::this_thread::get_id() == m_main; }

bool TestPlatform::post(std::function<void()> task) {
  // Counted even when queue refuses the task.
  hurried_posts.fetch_add(1);
  return queue(std::move(task));
}

// The test loop has no sleep to be woken from: such a task is queued like any other, and counted.
bool TestPlatform::post_unhurried(std::function<void()> task) {
  unhurried_posts.fetch_add(1);
  return queue(std::move(task));
}

// on_post runs before the lock is taken, so it may call queued_tasks without deadlock and sees the
// queue without this task. Posts return false when refuse_posts is set or after end.
bool TestPlatform::queue(std::function<void()> task) {
  if (on_post) on_post();
  std::lock_guard lock(m_tasks_mutex);
  if (refuse_posts || m_ended) return false;
  m_tasks.push_back(std::move(task));
  return true;
}

// Queued tasks are discarded and later posts refused; pump still works but finds nothing.
void TestPlatform::end(int code) {
  log.push_back("end " + std::to_string(code));
  exit_code = code;
  std::lock_guard lock(m_tasks_mutex);
  m_ended = true;
  m_tasks.clear();
}

// A failed "create <label>" leaves no record. Without a position the record gets (-1, -1). A
// repeated label replaces the record but is appended to created_order again.
Result<void> TestPlatform::create_window(const WindowConfig& config) {
  if (auto r = record("create " + config.label); !r) return r;
  TestWindow w;
  w.config = config;
  w.visible = config.visible;
  w.position = config.position.value_or(PhysicalPosition{-1, -1});
  w.size = PhysicalSize{uint32_t(config.width), uint32_t(config.height)};
  windows[config.label] = w;
  created_order.push_back(config.label);
  return ok();
}

// Body of each window setter; it needs a parameter named window. The request is logged, and may be
// failed, before the lookup, so a request for an unknown window still shows in log.
#define TEST_WINDOW_OP(request_text, body)        \
  if (auto r = record(request_text); !r) return r; \
  TestWindow* w = find(window);                   \
  if (!w) return error("no window " + window);    \
  body;                                           \
  return ok();

Result<void> TestPlatform::show(const std::string& window) { TEST_WINDOW_OP("show " + window, w->visible = true) }
Result<void> TestPlatform::hide(const std::string& window) {
  TEST_WINDOW_OP("hide " + window, w->visible = false; w->focused = false)
}
Result<void> TestPlatform::unminimize(const std::string& window) {
  TEST_WINDOW_OP("unminimize " + window, w->minimized = false)
}
Result<void> TestPlatform::focus(const std::string& window) {
  // Focus is exclusive: every record loses it before this one gains it.
  TEST_WINDOW_OP("focus " + window, for (auto& [label, other] : windows) other.focused = false; w->focused = true)
}
Result<void> TestPlatform::set_position(const std::string& window, PhysicalPosition p) {
  TEST_WINDOW_OP("set_position " + window + " " + std::to_string(p.x) + "," + std::to_string(p.y), w->position = p)
}
Result<void> TestPlatform::set_size(const std::string& window, PhysicalSize s) {
  TEST_WINDOW_OP("set_size " + window + " " + std::to_string(s.width) + "x" + std::to_string(s.height), w->size = s)
}
Result<void> TestPlatform::set_ignore_cursor_events(const std::string& window, bool ignore) {
  TEST_WINDOW_OP("set_ignore_cursor_events " + window + (ignore ? " true" : " false"), w->ignores_cursor = ignore)
}
Result<void> TestPlatform::set_always_on_top(const std::string& window, bool on_top) {
  TEST_WINDOW_OP("set_always_on_top " + window + (on_top ? " true" : " false"), w->on_top = on_top)
}

#undef TEST_WINDOW_OP

Result<void*> TestPlatform::native_window(const std::string& window) {
  // The Result<void> error is converted to this function's Result type.
  if (auto r = record("native_window " + window); !r) return r.error();
  TestWindow* w = find(window);
  if (!w) return error("no window " + window);
  return static_cast<void*>(w);
}

// The getters are neither logged nor subject to failures.
Result<bool> TestPlatform::is_visible(const std::string& window) {
  TestWindow* w = find(window);
  if (!w) return error("no window " + window);
  return w->visible;
}

Result<PhysicalPosition> TestPlatform::outer_position(const std::string& window) {
  TestWindow* w = find(window);
  if (!w) return error("no window " + window);
  return w->position;
}

Result<PhysicalSize> TestPlatform::inner_size(const std::string& window) {
  TestWindow* w = find(window);
  if (!w) return error("no window " + window);
  return w->size;
}

Result<double> TestPlatform::scale_factor(const std::string& window) {
  TestWindow* w = find(window);
  if (!w) return error("no window " + window);
  return w->scale;
}

// Not logged; a script for an unknown window is not stored.
Result<void> TestPlatform::evaluate_script(const std::string& window, const std::string& script) {
  if (!find(window)) return error("no window " + window);
  scripts[window].push_back(script);
  return ok();
}

// done runs at once when evaluation failed or hold_scripts is off; otherwise it waits for
// complete_scripts. Either way the evaluation's result is returned.
Result<void> TestPlatform::deliver_script(const std::string& window, const std::string& script,
                                          std::function<void()> done) {
  auto evaluated = evaluate_script(window, script);
  if (!evaluated || !hold_scripts) {
    done();
  } else {
    m_held_scripts.push_back(std::move(done));
  }
  return evaluated;
}

// The window is checked before record, so a reload of an unknown window is not logged.
Result<void> TestPlatform::reload_page(const std::string& window) {
  if (!find(window)) return error("no window " + window);
  return record("reload " + window);
}

// Logged but not subject to failures; monitors_error makes it fail instead.
Result<std::vector<Monitor>> TestPlatform::available_monitors() {
  log.push_back("available_monitors");
  if (monitors_error) return error(*monitors_error);
  return monitors;
}

Result<CursorPosition> TestPlatform::cursor_position() {
  log.push_back("cursor_position");
  if (cursor_error) return error(*cursor_error);
  return cursor;
}

// The log text omits the policy, so the failure key is just "set_activation_policy".
Result<void> TestPlatform::set_activation_policy(ActivationPolicy policy) {
  if (auto r = record("set_activation_policy"); !r) return r;
  activation_policy = policy;
  return ok();
}

Result<void> TestPlatform::register_shortcut(const Shortcut& shortcut) {
  if (auto r = record("register_shortcut " + shortcut_text(shortcut)); !r) return r;
  grabbed.push_back(shortcut);
  return ok();
}

Result<void> TestPlatform::unregister_shortcut(const Shortcut& shortcut) {
  if (auto r = record("unregister_shortcut " + shortcut_text(shortcut)); !r) return r;
  // Removes every equal entry.
  std::erase(grabbed, shortcut);
  return ok();
}

Result<void> TestPlatform::create_tray(const TrayConfig& config) {
  if (auto r = record("create_tray " + config.id); !r) return r;
  tray = config;
  return ok();
}

void TestPlatform::on_emit(const std::string& event, const std::string& payload_json) {
  emitted.push_back({event, Json::parse(payload_json)});
}

}  // namespace testing
}  // namespace shell
