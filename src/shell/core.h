#pragma once

#include <atomic>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <typeindex>
#include <vector>

#include "shell/app.h"
#include "shell/event_queue.h"
#include "shell/page_recovery.h"
#include "shell/platform.h"

namespace shell {

// The backend-independent heart of the shell: managed state, windows by label,
// the event bus, page calls and their permissions, shortcuts and run events.
class Core : public PlatformEvents, public std::enable_shared_from_this<Core> {
 public:
  Core();
  ~Core() override;

  // Configuration, before build.
  std::map<std::type_index, std::shared_ptr<void>> states;
  CommandDispatcher dispatcher;
  ShortcutHandler shortcut_handler;
  SetupHook setup_hook;

  Result<void> build(Context context);
  void run(RunEventHandler on_run_event);

  const Context& context() const { return m_context; }
  Platform& platform() { return *m_platform; }
  bool has_window(const std::string& label) const;

  // Runs fn on the main thread: at once when already there, else queued and waited for.
  template <class T>
  Result<T> query_on_main(std::function<Result<T>()> fn);
  // Runs fn on the main thread: at once when already there, else queued without waiting.
  Result<void> request_on_main(std::function<Result<void>()> fn);
  Result<void> post(std::function<void()> task);

  // An unhurried event waits for the main loop's next wake-up instead of causing one.
  Result<void> emit(const std::string& event, const Json& payload, bool hurry = true);
  void request_exit(int code);
  Result<void> add_window_handler(const std::string& label, std::function<void(const WindowEvent&)> handler);
  Result<void> create_tray(TrayIcon tray);
  Result<void> register_shortcut(const Shortcut& shortcut);
  Result<void> unregister_shortcut(const Shortcut& shortcut);
  bool is_registered(const Shortcut& shortcut);

  // False from the moment the window's web process ended until its page loads again. Any thread.
  bool page_running(const std::string& label) const;

  // A page's queue of undelivered events holds at most this many that cannot be coalesced.
  static constexpr std::size_t kMaxQueuedEvents = 4096;
  static constexpr std::size_t kMaxListenedEvents = 64;
  // Scripts a page may hold unanswered before its events wait in the shell's own queue.
  static constexpr std::size_t kMaxScriptsInFlight = 16;

  // PlatformEvents
  void on_page_message(const std::string& window, const std::string& text) override;
  void on_page_loaded(const std::string& window) override;
  void on_page_terminated(const std::string& window) override;
  void on_page_failed(const std::string& window) override;
  void on_page_drawing(const std::string& window, bool drawing) override;
  bool on_close_requested(const std::string& window) override;
  void on_window_event(const std::string& window, WindowEvent::Kind kind) override;
  void on_reopen() override;
  void on_exit_signal() override;
  void on_shortcut(const Shortcut& shortcut, ShortcutState state) override;
  void on_menu_click(const std::string& id) override;

 private:
  // Events on their way to one page: a few scripts at a time are with the
  // page, the rest wait, bounded.
  struct PageDelivery {
    explicit PageDelivery(const std::set<std::string>& coalesced) : waiting(coalesced, kMaxQueuedEvents) {}
    EventQueue waiting;
    std::size_t in_flight = 0;  // scripts with the page, not yet answered
    uint64_t generation = 0;
  };

  void deliver_pending_events();
  PageDelivery& delivery_of(const std::string& window);
  void queue_for_page(const std::string& window, const QueuedEvent& event);
  void flush_page(const std::string& window);
  // Hands the page one script with these events, counted in flight until it has run.
  void send_batch(const std::string& window, const std::vector<std::pair<std::string, std::string>>& batch);
  void replay_state(const std::string& window, const std::string& event);
  void forget_deliveries(const std::string& window);
  void handle_invoke(const std::string& window, int64_t id, const std::string& command, const Json& args);
  bool serve_builtin(const std::string& window, const std::string& command, const Json& args, Responder& responder);
  void settle_call(const std::string& window, int64_t id, bool ok, const Json& value);
  void send_run_event(const RunEvent& event);

  Context m_context;
  std::unique_ptr<Platform> m_platform;
  RunEventHandler m_on_run_event;
  bool m_built = false;

  std::map<std::string, std::vector<std::function<void(const WindowEvent&)>>> m_window_handlers;
  std::map<std::string, std::set<std::string>> m_subscriptions;  // window -> event names
  std::vector<Shortcut> m_shortcuts;
  std::function<void(const AppHandle&, const std::string&)> m_menu_handler;

  std::mutex m_events_mutex;
  // Emitted from any thread, not yet handed to the pages; every emit is seen
  // once on its way out, and coalescing happens per page.
  inline static const std::set<std::string> kNoneCoalesced;
  EventQueue m_pending_events{kNoneCoalesced, kMaxQueuedEvents};
  bool m_delivery_posted = false;
  bool m_delivery_hurried = false;  // the posted delivery wakes the loop

  std::map<std::string, PageDelivery> m_deliveries;
  std::map<std::string, std::string> m_last_state;  // state event -> its last payload
  std::set<std::string> m_reloaded;                 // pages loaded again after their process ended
  std::map<std::string, ReloadBudget> m_reload_budgets;
  std::set<std::string> m_reloads_asked;            // pages asked to load again, not loaded yet

  mutable std::mutex m_labels_mutex;
  std::set<std::string> m_labels;      // windows that exist; read from any thread
  std::set<std::string> m_gone_pages;  // windows whose page does not run
  std::set<std::string> m_blank_pages;  // windows whose page runs but whose frames fail
};

template <class T>
Result<T> Core::query_on_main(std::function<Result<T>()> fn) {
  if (m_platform->is_main_thread()) return fn();
  auto promise = std::make_shared<std::promise<Result<T>>>();
  auto future = promise->get_future();
  bool queued = m_platform->post([promise, fn = std::move(fn)] { promise->set_value(fn()); });
  if (!queued) return error("the event loop is not running");
  try {
    return future.get();
  } catch (const std::future_error&) {
    // The loop dropped the task unrun.
    return error("the event loop ended before answering");
  }
}

}  // namespace shell
