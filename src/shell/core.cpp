/*
 * Runs the application core between the platform backend and the pages. Page messages come in
 * through on_page_message, are checked, and are served by built-in commands behind per-window
 * permissions or by the application's dispatcher; answers go back as settle scripts. Emitted
 * events gather in one pending queue under a mutex and are drained on the main thread by a single
 * delivery task, which hands them to each subscribed page. Per-page counters bound the scripts in
 * flight and let late completions be ignored by generation. Platform callbacks report window,
 * page, shortcut, menu and exit events, which reach the registered handlers and the run-event
 * handler.
 */
#include "shell/core.h"

#include <cstdio>
#include <exception>

#include "shell/page_message.h"
#include "shell/panic.h"
#include "shell/script_object.h"

namespace shell {
namespace {

// Accepts 1 to 256 characters, each an ASCII letter, digit, '-', '_', ':' or '/'.
// "app:cursor/moved" passes; "a b" and "é" fail.
bool valid_event_name(const std::string& name) {
  if (name.empty() || name.size() > 256) return false;
  for (char c : name) {
    bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                   c == '_' || c == ':' || c == '/';
    if (!allowed) return false;
  }
  return true;
}

// Each argument reader fails through invalid_argument, naming the member and the command, both for
// a missing key and for a value of the wrong JSON type.
Result<std::string> string_arg(const Json& args, const std::string& member, const std::string& command) {
  auto it = args.find(member);
  if (it == args.end()) return invalid_argument(member, command, "missing required key " + member);
  if (!it->is_string()) return invalid_argument(member, command, "expected a string");
  return it->get<std::string>();
}

Result<int64_t> integer_arg(const Json& args, const std::string& member, const std::string& command) {
  auto it = args.find(member);
  if (it == args.end()) return invalid_argument(member, command, "missing required key " + member);
  if (!it->is_number_integer()) return invalid_argument(member, command, "expected an integer");
  return it->get<int64_t>();
}

// X keeps window positions and sizes in 16 bits.
constexpr int64_t kMinCoordinate = -32768;
// Sizes use lowest = 1 and positions use kMinCoordinate, so a width of 0 or a y of -40000 is
// refused.
constexpr int64_t kMaxCoordinate = 32767;

// An integral number from lowest to the largest X coordinate; any other
// value, a fraction or one beyond 64 bits among them, is refused.
Result<int64_t> coordinate_arg(const Json& args, const std::string& member, const std::string& command,
                               int64_t lowest) {
  auto value = integer_arg(args, member, command);
  if (!value) return value;
  // A non-negative integer held as unsigned is also checked in its unsigned form. For example,
  // 18446744073709551615 read as int64 becomes -1, which would pass the range test for a position;
  // compared as uint64 it is refused.
  bool in_range = !args.at(member).is_number_unsigned() || args.at(member).get<uint64_t>() <= uint64_t(kMaxCoordinate);
  if (!in_range || value.value() < lowest || value.value() > kMaxCoordinate) {
    return invalid_argument(member, command,
                            "outside " + std::to_string(lowest) + ".." + std::to_string(kMaxCoordinate));
  }
  return value;
}

Result<bool> bool_arg(const Json& args, const std::string& member, const std::string& command) {
  auto it = args.find(member);
  if (it == args.end()) return invalid_argument(member, command, "missing required key " + member);
  if (!it->is_boolean()) return invalid_argument(member, command, "expected a boolean");
  return it->get<bool>();
}

// Gives a monitor the JSON shape the pages read, with the camel-case key "scaleFactor".
Json monitor_json(const Monitor& m) {
  return Json{{"name", m.name},
              {"position", {{"x", m.position.x}, {"y", m.position.y}}},
              {"size", {{"width", m.size.width}, {"height", m.size.height}}},
              {"scaleFactor", m.scale_factor}};
}

}  // namespace

Core::Core() = default;
Core::~Core() = default;

// The context is stored before the backend's init so init can read it. Labels must be non-empty
// and distinct before init runs. The shortcut service is managed under its own type, so
// state<GlobalShortcuts>() finds it; it holds a weak pointer because Core owns it, and a strong
// one would form a cycle.
Result<void> Core::build(Context context) {
  m_context = std::move(context);
  m_platform = make_platform();
  if (!m_platform) return error("no shell backend is available");
  std::set<std::string> labels;
  for (const auto& window : m_context.windows) {
    if (window.label.empty()) return error("a window has an empty label");
    if (!labels.insert(window.label).second) return error("two windows share the label `" + window.label + "`");
  }
  if (auto init = m_platform->init(m_context, this); !init) return init;
  states[std::type_index(typeid(GlobalShortcuts))] = std::make_shared<GlobalShortcuts>(weak_from_this());
  m_built = true;
  return ok();
}

// Windows are created in configuration order, skipping those with create false, and a failure ends
// the process through panic. Ready is sent only after every window exists and before the setup
// hook runs.
void Core::run(RunEventHandler on_run_event) {
  m_on_run_event = std::move(on_run_event);
  m_platform->run([this] {
    for (const auto& window : m_context.windows) {
      if (!window.create) continue;
      if (auto created = m_platform->create_window(window); !created) {
        panic("failed to create window `" + window.label + "`: " + created.error().message);
      }
      // Makes an empty handler list, so on_window_event and add_window_handler recognise the label
      // from now on.
      m_window_handlers[window.label];
      std::lock_guard lock(m_labels_mutex);
      // The labels set is guarded because has_window and page_running may be called from other
      // threads.
      m_labels.insert(window.label);
    }
    send_run_event(RunEvent{RunEvent::Kind::Ready, std::nullopt});
    if (setup_hook) {
      App app(shared_from_this());
      if (auto setup = setup_hook(app); !setup) panic("failed to set up the application: " + setup.error().message);
    }
  });
}

bool Core::has_window(const std::string& label) const {
  std::lock_guard lock(m_labels_mutex);
  return m_labels.count(label) != 0;
}

Result<void> Core::post(std::function<void()> task) {
  if (!m_platform->post(std::move(task))) return error("the event loop is not running");
  return ok();
}

// On the main thread the caller gets fn's own result. From another thread, ok only means the
// request was queued, and fn's own failure is discarded.
Result<void> Core::request_on_main(std::function<Result<void>()> fn) {
  if (m_platform->is_main_thread()) return fn();
  // Requests from workers are not waited for: their outcome is not reported.
  return post([fn = std::move(fn)] { (void)fn(); });
}

// The payload is serialised now, with invalid UTF-8 replaced, so the queue holds text.
// m_delivery_posted keeps at most one delivery task queued, and m_delivery_hurried records whether
// that task was posted to wake the loop. Example: emit_unhurried("cursor") posts an unhurried
// delivery, and a following emit("saved") only marks it hurried and posts an empty task.
Result<void> Core::emit(const std::string& event, const Json& payload, bool hurry) {
  if (!valid_event_name(event)) return error("invalid event name `" + event + "`");
  std::string text = payload.dump(-1, ' ', false, Json::error_handler_t::replace);
  bool post_delivery = false, wake = false;
  {
    std::lock_guard lock(m_events_mutex);
    // The pending queue is bounded; an event it refuses fails here and nothing is posted.
    if (!m_pending_events.push(event, std::move(text))) return error("too many events are waiting for the pages");
    if (!m_delivery_posted) {
      m_delivery_posted = true;
      m_delivery_hurried = hurry;
      post_delivery = true;
    } else if (hurry && !m_delivery_hurried) {
      m_delivery_hurried = true;
      wake = true;
    }
  }
  // One delivery task drains everything queued meanwhile, so a burst of events
  // costs one script evaluation per page.
  if (post_delivery) {
    auto deliver = [self = shared_from_this()] { self->deliver_pending_events(); };
    if (!(hurry ? m_platform->post(deliver) : m_platform->post_unhurried(deliver))) {
      std::lock_guard lock(m_events_mutex);
      (void)m_pending_events.take();
      m_delivery_posted = false;
      return error("the event loop is not running");
    }
  }
  // The delivery already queued waits for a wake-up; this event must not: a task that does
  // nothing wakes the loop, which runs the delivery first.
  if (wake) (void)m_platform->post([] {});
  return ok();
}

// The queue is taken and the flag cleared under the lock, so an emit arriving during this drain
// posts a fresh delivery rather than being lost.
void Core::deliver_pending_events() {
  std::vector<QueuedEvent> events;
  {
    std::lock_guard lock(m_events_mutex);
    events = m_pending_events.take();
    m_delivery_posted = false;
  }
  for (const auto& event : events) {
    m_platform->on_emit(event.name, event.payload_json);
    // Only events named in state_events keep their latest payload, to be replayed to a reloaded
    // page.
    if (m_context.state_events.count(event.name)) m_last_state[event.name] = event.payload_json;
  }
  // Each subscribing page either gets the drain's matching events as one batch, or, when it is
  // behind or already has events waiting, has them put in its bounded coalescing queue and flushed
  // if there is room.
  for (const auto& [window, names] : m_subscriptions) {
    PageDelivery& delivery = delivery_of(window);
    // A page that keeps up hears every event of the drain, each "cursor" among them; only events
    // that must wait for a page behind are coalesced.
    if (delivery.in_flight < kMaxScriptsInFlight && delivery.waiting.empty()) {
      std::vector<std::pair<std::string, std::string>> batch;
      for (const auto& event : events) {
        if (names.count(event.name)) batch.emplace_back(event.name, event.payload_json);
      }
      if (!batch.empty()) send_batch(window, batch);
      continue;
    }
    for (const auto& event : events) {
      if (names.count(event.name)) queue_for_page(window, event);
    }
    flush_page(window);
  }
}

Core::PageDelivery& Core::delivery_of(const std::string& window) {
  // Creates the page's delivery record on first use, built from the coalesced event names.
  return m_deliveries.try_emplace(window, m_context.coalesced_events).first->second;
}

void Core::queue_for_page(const std::string& window, const QueuedEvent& event) {
  // A page that cannot keep up loses events beyond the bound; the program goes on.
  (void)delivery_of(window).waiting.push(event.name, event.payload_json);
}

// A page that keeps up gets every drain at once. One that falls behind by
// kMaxScriptsInFlight scripts makes events wait here instead, coalesced and
// bounded, rather than in an unbounded queue of scripts in the engine.
void Core::flush_page(const std::string& window) {
  PageDelivery& delivery = delivery_of(window);
  if (delivery.in_flight >= kMaxScriptsInFlight || delivery.waiting.empty()) return;
  std::vector<std::pair<std::string, std::string>> batch;
  for (auto& event : delivery.waiting.take()) batch.emplace_back(std::move(event.name), std::move(event.payload_json));
  send_batch(window, batch);
}

// The in-flight count rises before the script is handed over and drops again if the hand-over
// fails. The completion callback holds only a weak pointer and the generation it was sent under. A
// completion from before a reload or page loss finds a newer generation and changes nothing; a
// current one frees a slot and posts a flush if events wait.
void Core::send_batch(const std::string& window, const std::vector<std::pair<std::string, std::string>>& batch) {
  PageDelivery& delivery = delivery_of(window);
  ++delivery.in_flight;
  std::weak_ptr<Core> weak = weak_from_this();
  uint64_t generation = delivery.generation;
  auto delivered = m_platform->deliver_script(window, delivery_script(batch), [weak, window, generation] {
    auto self = weak.lock();
    if (!self) return;
    auto it = self->m_deliveries.find(window);
    if (it == self->m_deliveries.end() || it->second.generation != generation) return;
    --it->second.in_flight;
    if (!it->second.waiting.empty()) (void)self->post([self, window] { self->flush_page(window); });
  });
  if (!delivered) --delivery.in_flight;
}

// Only pages loaded again after their web process ended get a replay, and only of a state event
// sent at least once, through the same bounded, coalescing path as other events.
void Core::replay_state(const std::string& window, const std::string& event) {
  if (!m_reloaded.count(window)) return;
  auto last = m_last_state.find(event);
  if (last == m_last_state.end()) return;
  queue_for_page(window, QueuedEvent{event, last->second});
  flush_page(window);
}

// Exit is posted so ExitRequested and Exit reach the handler from the loop before it ends with the
// code. If the loop cannot take the task, the process exits at once without those events.
void Core::request_exit(int code) {
  bool queued = m_platform->post([self = shared_from_this(), code] {
    self->send_run_event(RunEvent{RunEvent::Kind::ExitRequested, code});
    self->send_run_event(RunEvent{RunEvent::Kind::Exit, std::nullopt});
    self->m_platform->end(code);
  });
  if (!queued) exit_process(code);
}

void Core::send_run_event(const RunEvent& event) {
  if (m_on_run_event) m_on_run_event(AppHandle(shared_from_this()), event);
}

// The label is checked on the main thread against the created windows. From a worker thread an
// unknown label is only noticed there, and the caller still gets ok.
Result<void> Core::add_window_handler(const std::string& label, std::function<void(const WindowEvent&)> handler) {
  return request_on_main([self = shared_from_this(), label, handler = std::move(handler)]() -> Result<void> {
    auto it = self->m_window_handlers.find(label);
    if (it == self->m_window_handlers.end()) return error("window `" + label + "` not found");
    it->second.push_back(handler);
    return ok();
  });
}

// query_on_main waits for the answer, which is why the lambda may capture locals by reference. A
// 16 by 16 icon needs exactly 1024 RGBA bytes. The menu handler is replaced only when the backend
// creates the tray.
Result<void> Core::create_tray(TrayIcon tray) {
  auto answer = query_on_main<bool>([&]() -> Result<bool> {
    if (tray.icon.width == 0 || tray.icon.rgba.size() != size_t(tray.icon.width) * tray.icon.height * 4) {
      return error("the tray icon's pixels do not match its size");
    }
    auto created = m_platform->create_tray(TrayConfig{tray.id, tray.icon, tray.tooltip, tray.menu});
    if (!created) return created.error();
    m_menu_handler = tray.on_menu_event;
    return true;
  });
  if (!answer) return answer.error();
  return ok();
}

// A duplicate is refused before the backend is asked to grab the key, and the shortcut is recorded
// only after the grab succeeds.
Result<void> Core::register_shortcut(const Shortcut& shortcut) {
  auto answer = query_on_main<bool>([&]() -> Result<bool> {
    for (const auto& known : m_shortcuts) {
      if (known == shortcut) return error("the shortcut is already registered");
    }
    if (auto grabbed = m_platform->register_shortcut(shortcut); !grabbed) return grabbed.error();
    m_shortcuts.push_back(shortcut);
    return true;
  });
  if (!answer) return answer.error();
  return ok();
}

Result<void> Core::unregister_shortcut(const Shortcut& shortcut) {
  auto answer = query_on_main<bool>([&]() -> Result<bool> {
    for (auto it = m_shortcuts.begin(); it != m_shortcuts.end(); ++it) {
      if (*it == shortcut) {
        (void)m_platform->unregister_shortcut(shortcut);
        m_shortcuts.erase(it);
        return true;
      }
    }
    return error("the shortcut is not registered");
  });
  if (!answer) return answer.error();
  return ok();
}

bool Core::is_registered(const Shortcut& shortcut) {
  auto answer = query_on_main<bool>([&]() -> Result<bool> {
    for (const auto& known : m_shortcuts) {
      if (known == shortcut) return true;
    }
    return false;
  });
  // A query that could not be answered reads as not registered.
  return answer.ok() && answer.value();
}

// A fresh page has no listeners and no running deliveries, so it must listen again. Loads the
// shell asked for after a termination keep the reload budget; any other load resets it.
void Core::on_page_loaded(const std::string& window) {
  m_subscriptions[window].clear();
  forget_deliveries(window);
  // A load the shell did not ask for is the page opened anew (its window closed and shown again):
  // from there its ends are counted afresh, and a page given up before may be given up again.
  if (!m_reloads_asked.erase(window)) m_reload_budgets[window].reset();
  std::lock_guard lock(m_labels_mutex);
  m_gone_pages.erase(window);
}

// A new page, or none: what waited or ran for the page before is void, and a
// late answer to it must not hold up the next delivery.
void Core::forget_deliveries(const std::string& window) {
  PageDelivery& delivery = delivery_of(window);
  (void)delivery.waiting.take();
  delivery.in_flight = 0;
  ++delivery.generation;
}

bool Core::page_running(const std::string& label) const {
  std::lock_guard lock(m_labels_mutex);
  return m_gone_pages.count(label) == 0 && m_blank_pages.count(label) == 0;
}

// Blank pages are tracked apart from gone pages, and page_running is false while a window is in
// either set.
void Core::on_page_drawing(const std::string& window, bool drawing) {
  std::lock_guard lock(m_labels_mutex);
  if (drawing) {
    m_blank_pages.erase(window);
  } else {
    m_blank_pages.insert(window);
  }
}

// Drops any reload the shell asked for, so a later load counts as the page being opened anew.
void Core::on_page_failed(const std::string& window) {
  m_subscriptions[window].clear();
  forget_deliveries(window);
  m_reloads_asked.erase(window);
  std::lock_guard lock(m_labels_mutex);
  m_gone_pages.insert(window);
}

// Once the budget is exhausted, further ends are ignored silently. A refused reload prints the
// notice and leaves the page gone.
void Core::on_page_terminated(const std::string& window) {
  on_page_failed(window);
  ReloadBudget& budget = m_reload_budgets[window];
  if (budget.exhausted()) return;
  if (!budget.allow_reload(ReloadBudget::Clock::now())) {
    std::fprintf(stderr, "[glimra] the web process of window `%s` ended %d times within a minute; the page is not loaded again\n",
                 window.c_str(), ReloadBudget::kEndsAllowed);
    return;
  }
  // m_reloaded enables state replay, and m_reloads_asked marks the coming load as the shell's own
  // so the budget is kept.
  m_reloaded.insert(window);
  m_reloads_asked.insert(window);
  (void)m_platform->reload_page(window);
}

// Oversized messages are caught before parsing. They are answered with an argument error only when
// a call id can still be read from the header.
void Core::on_page_message(const std::string& window, const std::string& text) {
  if (auto overrun = page_message_overrun(text)) {
    PageCallHeader header = read_call_header(text);
    if (header.id) settle_call(window, *header.id, false, invalid_argument("args", header.command, *overrun).message);
    return;
  }
  // A page's message that is not of the expected form is dropped: the page
  // cannot be answered without a call id.
  Json message = Json::parse(text, nullptr, false);
  if (!message.is_object()) return;
  auto kind = message.find("kind");
  if (kind == message.end() || !kind->is_string()) return;
  if (*kind == "loaded") {
    on_page_loaded(window);
    return;
  }
  if (*kind != "invoke") return;
  auto id = message.find("id");
  auto cmd = message.find("cmd");
  if (id == message.end() || !id->is_number_integer() || cmd == message.end() || !cmd->is_string()) return;
  Json args = Json::object();
  // Missing or null arguments become an empty object, keeping CommandCall::args always an object;
  // any other non-object type is rejected.
  if (auto a = message.find("args"); a != message.end() && !a->is_null()) {
    if (!a->is_object()) {
      settle_call(window, id->get<int64_t>(), false, "the arguments of a command must be an object");
      return;
    }
    args = *a;
  }
  handle_invoke(window, id->get<int64_t>(), cmd->get<std::string>(), args);
}

void Core::settle_call(const std::string& window, int64_t id, bool ok, const Json& value) {
  (void)m_platform->evaluate_script(window, settle_script(id, ok, value.dump(-1, ' ', false, Json::error_handler_t::replace)));
}

// Names starting with "shell:" never reach the application's dispatcher; they must be permitted
// for the calling window and known to serve_builtin. A dispatcher that is unset, or returns false,
// leads to "command not found".
void Core::handle_invoke(const std::string& window, int64_t id, const std::string& command, const Json& args) {
  auto self = shared_from_this();
  Responder responder([self, window, id](bool ok, const Json& value) { self->settle_call(window, id, ok, value); });
  if (command.rfind("shell:", 0) == 0) {
    if (!m_context.permissions.allows(window, command)) {
      responder.reject(command + " not allowed on window " + window);
      return;
    }
    if (!serve_builtin(window, command, args, responder)) responder.reject("command " + command + " not found");
    return;
  }
  CommandCall call{command, args, window, AppHandle(self), responder};
  bool served = dispatcher && dispatcher(call);
  if (!served) responder.reject("command " + command + " not found");
}

// Returns false only when no built-in branch matched. Each "return x, true" answers through the
// responder first and then reports the command as served.
bool Core::serve_builtin(const std::string& window, const std::string& command, const Json& args,
                         Responder& responder) {
  auto answer = [&](const auto& result, auto&& to_json) {
    if (result) {
      responder.resolve(to_json(result.value()));
    } else {
      responder.reject(result.error().message);
    }
  };
  auto answer_void = [&](const Result<void>& result) {
    if (result) {
      responder.resolve(nullptr);
    } else {
      responder.reject(result.error().message);
    }
  };
  const Identity& id = m_context.identity;
  if (command == "shell:app|name") return responder.resolve(id.product_name), true;
  if (command == "shell:app|version") return responder.resolve(id.version), true;
  if (command == "shell:app|identifier") return responder.resolve(id.identifier), true;
  if (command == "shell:app|shell_version") return responder.resolve("1.0.0"), true;

  if (command == "shell:event|listen" || command == "shell:event|unlisten") {
    auto name = string_arg(args, "event", command);
    if (name && !valid_event_name(name.value())) name = invalid_argument("event", command, "not a valid event name");
    if (!name) return responder.reject(name.error().message), true;
    if (command == "shell:event|listen") {
      auto& names = m_subscriptions[window];
      // The listen limit counts distinct names, so listening again to a name already held succeeds
      // even at the limit.
      if (!names.count(name.value()) && names.size() >= kMaxListenedEvents) {
        return responder.reject(invalid_argument("event", command,
                                                 "a page may listen to at most " +
                                                     std::to_string(kMaxListenedEvents) + " events")
                                    .message),
               true;
      }
      names.insert(name.value());
      replay_state(window, name.value());
    } else {
      m_subscriptions[window].erase(name.value());
    }
    return responder.resolve(nullptr), true;
  }
  // A name listed in native_events is refused before anything is sent, so a page cannot pose as
  // the program.
  if (command == "shell:event|emit" || command == "shell:event|emit_to") {
    auto name = string_arg(args, "event", command);
    if (name && m_context.native_events.count(name.value())) {
      name = invalid_argument("event", command, "`" + name.value() + "` is sent by the program only");
    }
    if (!name) return responder.reject(name.error().message), true;
    Json payload = args.contains("payload") ? args["payload"] : Json(nullptr);
    if (command == "shell:event|emit") return answer_void(emit(name.value(), payload)), true;
    auto target = string_arg(args, "target", command);
    if (!target) return responder.reject(target.error().message), true;
    // emit_to bypasses Core::emit, so it checks the name itself and sends straight to one page if
    // that page listens. The platform still sees the event, but m_last_state does not record it.
    if (!valid_event_name(name.value())) return responder.reject("invalid event name `" + name.value() + "`"), true;
    QueuedEvent event{name.value(), payload.dump(-1, ' ', false, Json::error_handler_t::replace)};
    m_platform->on_emit(event.name, event.payload_json);
    auto subscribed = m_subscriptions.find(target.value());
    if (subscribed != m_subscriptions.end() && subscribed->second.count(event.name)) {
      queue_for_page(target.value(), event);
      flush_page(target.value());
    }
    return responder.resolve(nullptr), true;
  }

  // Window commands act only on the page's own window.
  Window self_window(shared_from_this(), window);
  if (command == "shell:window|show") return answer_void(self_window.show()), true;
  if (command == "shell:window|hide") return answer_void(self_window.hide()), true;
  if (command == "shell:window|set_always_on_top" || command == "shell:window|set_ignore_cursor_events") {
    auto flag = bool_arg(args, "value", command);
    if (!flag) return responder.reject(flag.error().message), true;
    if (command == "shell:window|set_always_on_top") return answer_void(self_window.set_always_on_top(flag.value())), true;
    return answer_void(self_window.set_ignore_cursor_events(flag.value())), true;
  }
  if (command == "shell:window|set_position") {
    auto x = coordinate_arg(args, "x", command, kMinCoordinate);
    auto y = coordinate_arg(args, "y", command, kMinCoordinate);
    if (!x) return responder.reject(x.error().message), true;
    if (!y) return responder.reject(y.error().message), true;
    // The checked ranges fit int32 and uint32, so these casts keep each value unchanged.
    return answer_void(self_window.set_position({int32_t(x.value()), int32_t(y.value())})), true;
  }
  if (command == "shell:window|set_size") {
    auto w = coordinate_arg(args, "width", command, 1);
    auto h = coordinate_arg(args, "height", command, 1);
    if (!w) return responder.reject(w.error().message), true;
    if (!h) return responder.reject(h.error().message), true;
    return answer_void(self_window.set_size({uint32_t(w.value()), uint32_t(h.value())})), true;
  }
  if (command == "shell:window|is_visible") return answer(self_window.is_visible(), [](bool v) { return Json(v); }), true;
  if (command == "shell:window|outer_position") {
    return answer(self_window.outer_position(), [](PhysicalPosition p) { return Json{{"x", p.x}, {"y", p.y}}; }), true;
  }
  if (command == "shell:window|inner_size") {
    return answer(self_window.inner_size(),
                  [](PhysicalSize s) { return Json{{"width", s.width}, {"height", s.height}}; }),
           true;
  }
  if (command == "shell:window|scale_factor") return answer(self_window.scale_factor(), [](double v) { return Json(v); }), true;
  // The title comes from the configuration, not from the live window.
  if (command == "shell:window|title") {
    for (const auto& config : m_context.windows) {
      if (config.label == window) return responder.resolve(config.title), true;
    }
    return responder.reject("window `" + window + "` not found"), true;
  }
  if (command == "shell:window|available_monitors") {
    return answer(self_window.available_monitors(),
                  [](const std::vector<Monitor>& list) {
                    Json out = Json::array();
                    for (const auto& m : list) out.push_back(monitor_json(m));
                    return out;
                  }),
           true;
  }
  if (command == "shell:window|cursor_position") {
    return answer(self_window.cursor_position(), [](CursorPosition p) { return Json{{"x", p.x}, {"y", p.y}}; }), true;
  }

  if (command.rfind("shell:global-shortcut|", 0) == 0) {
    Shortcut shortcut;
    auto key = integer_arg(args, "key", command);
    if (!key) return responder.reject(key.error().message), true;
    // Key codes run from 0 to 0xffff. A missing or non-boolean modifier counts as false, so
    // {"key":65} is plain 'A' with no modifiers.
    if (key.value() < 0 || key.value() > 0xffff) return responder.reject(invalid_argument("key", command, "out of range").message), true;
    shortcut.key_code = uint32_t(key.value());
    auto flag = [&](const char* name) { return args.contains(name) && args[name].is_boolean() && args[name].get<bool>(); };
    shortcut.modifiers = Modifiers{flag("control"), flag("shift"), flag("alt"), flag("super")};
    if (command == "shell:global-shortcut|register") return answer_void(register_shortcut(shortcut)), true;
    if (command == "shell:global-shortcut|unregister") return answer_void(unregister_shortcut(shortcut)), true;
    if (command == "shell:global-shortcut|is_registered") return responder.resolve(is_registered(shortcut)), true;
  }
  return false;
}

// Returns true to keep the window open. Handlers may prevent the close, and a window configured as
// not closable stays open whatever they do.
bool Core::on_close_requested(const std::string& window) {
  bool prevented = false;
  for (const auto& config : m_context.windows) {
    // A window configured as not closable stays, whoever asks.
    if (config.label == window && !config.closable) prevented = true;
  }
  WindowEvent event{WindowEvent::Kind::CloseRequested, [&prevented] { prevented = true; }};
  auto it = m_window_handlers.find(window);
  if (it != m_window_handlers.end()) {
    // The handlers are copied, so a handler that registers another neither invalidates the loop
    // nor runs the new one for this event.
    auto handlers = it->second;
    for (const auto& handler : handlers) handler(event);
  }
  send_run_event(RunEvent{RunEvent::Kind::WindowEvent, std::nullopt});
  return prevented;
}

void Core::on_window_event(const std::string& window, WindowEvent::Kind kind) {
  auto it = m_window_handlers.find(window);
  if (it == m_window_handlers.end()) return;
  WindowEvent event{kind, nullptr};
  auto handlers = it->second;
  for (const auto& handler : handlers) handler(event);
  send_run_event(RunEvent{RunEvent::Kind::WindowEvent, std::nullopt});
  // A destroyed window loses its handlers, subscriptions, delivery record and label. Only created
  // windows have handler lists, so exit follows when the last of them goes.
  if (kind == WindowEvent::Kind::Destroyed) {
    m_window_handlers.erase(window);
    m_subscriptions.erase(window);
    m_deliveries.erase(window);
    {
      std::lock_guard lock(m_labels_mutex);
      m_labels.erase(window);
    }
    // The last window gone ends the run, as users of windowed programs expect.
    if (m_window_handlers.empty()) request_exit(0);
  }
}

// An exit signal ends the loop with code 0 after the same two run events that request_exit sends.
void Core::on_exit_signal() {
  send_run_event(RunEvent{RunEvent::Kind::ExitRequested, std::nullopt});
  send_run_event(RunEvent{RunEvent::Kind::Exit, std::nullopt});
  m_platform->end(0);
}

void Core::on_reopen() { send_run_event(RunEvent{RunEvent::Kind::Reopen, std::nullopt}); }

// Without a service-wide handler, presses and releases are dropped.
void Core::on_shortcut(const Shortcut& shortcut, ShortcutState state) {
  if (shortcut_handler) shortcut_handler(AppHandle(shared_from_this()), shortcut, ShortcutEvent{shortcut.id(), state});
}

// The run-event handler hears of the click before the tray's menu handler gets the item id.
void Core::on_menu_click(const std::string& id) {
  send_run_event(RunEvent{RunEvent::Kind::MenuEvent, std::nullopt});
  if (m_menu_handler) m_menu_handler(AppHandle(shared_from_this()), id);
}

}  // namespace shell
