#include "shell/app.h"

#include "shell/core.h"

namespace shell {

uint32_t Shortcut::id() const {
  uint32_t bits = (modifiers.control ? 1u : 0u) | (modifiers.shift ? 2u : 0u) | (modifiers.alt ? 4u : 0u) |
                  (modifiers.super ? 8u : 0u);
  return (key_code << 4) | bits;
}

bool Permissions::allows(const std::string& window, const std::string& command) const {
  auto it = by_window.find(window);
  return it != by_window.end() && it->second.count(command) != 0;
}

// --- Window ---------------------------------------------------------------

Window::Window(std::shared_ptr<Core> core, std::string label) : m_core(std::move(core)), m_label(std::move(label)) {}

namespace {

template <class Fn>
Result<void> request(const std::shared_ptr<Core>& core, const std::string& label, Fn fn) {
  return core->request_on_main([core, label, fn]() -> Result<void> {
    if (!core->has_window(label)) return error("window `" + label + "` not found");
    return fn(core->platform(), label);
  });
}

template <class T, class Fn>
Result<T> query(const std::shared_ptr<Core>& core, const std::string& label, Fn fn) {
  return core->query_on_main<T>([core, label, fn]() -> Result<T> {
    if (!core->has_window(label)) return error("window `" + label + "` not found");
    return fn(core->platform(), label);
  });
}

}  // namespace

Result<void> Window::show() const {
  return request(m_core, m_label, [](Platform& p, const std::string& l) { return p.show(l); });
}
Result<void> Window::hide() const {
  return request(m_core, m_label, [](Platform& p, const std::string& l) { return p.hide(l); });
}
Result<void> Window::unminimize() const {
  return request(m_core, m_label, [](Platform& p, const std::string& l) { return p.unminimize(l); });
}
Result<void> Window::set_focus() const {
  return request(m_core, m_label, [](Platform& p, const std::string& l) { return p.focus(l); });
}
Result<void> Window::set_position(PhysicalPosition position) const {
  return request(m_core, m_label, [position](Platform& p, const std::string& l) { return p.set_position(l, position); });
}
Result<void> Window::set_size(PhysicalSize size) const {
  return request(m_core, m_label, [size](Platform& p, const std::string& l) { return p.set_size(l, size); });
}
Result<void> Window::set_ignore_cursor_events(bool ignore) const {
  return request(m_core, m_label,
                 [ignore](Platform& p, const std::string& l) { return p.set_ignore_cursor_events(l, ignore); });
}
Result<void> Window::set_always_on_top(bool on_top) const {
  return request(m_core, m_label, [on_top](Platform& p, const std::string& l) { return p.set_always_on_top(l, on_top); });
}

Result<void*> Window::native_window() const {
  if (!m_core->platform().is_main_thread()) return error("the native window is reachable on the main thread only");
  if (!m_core->has_window(m_label)) return error("window `" + m_label + "` not found");
  return m_core->platform().native_window(m_label);
}

Result<bool> Window::is_visible() const {
  return query<bool>(m_core, m_label, [](Platform& p, const std::string& l) { return p.is_visible(l); });
}
Result<PhysicalPosition> Window::outer_position() const {
  return query<PhysicalPosition>(m_core, m_label, [](Platform& p, const std::string& l) { return p.outer_position(l); });
}
Result<PhysicalSize> Window::inner_size() const {
  return query<PhysicalSize>(m_core, m_label, [](Platform& p, const std::string& l) { return p.inner_size(l); });
}
Result<double> Window::scale_factor() const {
  return query<double>(m_core, m_label, [](Platform& p, const std::string& l) { return p.scale_factor(l); });
}
Result<std::vector<Monitor>> Window::available_monitors() const {
  return query<std::vector<Monitor>>(m_core, m_label,
                                     [](Platform& p, const std::string&) { return p.available_monitors(); });
}
Result<CursorPosition> Window::cursor_position() const {
  // A worker that reads the pointer where it runs spares the main thread a wake-up; it still has
  // its answer before it goes on.
  if (!m_core->platform().is_main_thread()) {
    if (!m_core->has_window(m_label)) return error("window `" + m_label + "` not found");
    if (auto read = m_core->platform().cursor_position_on_this_thread()) return *std::move(read);
  }
  return query<CursorPosition>(m_core, m_label, [](Platform& p, const std::string&) { return p.cursor_position(); });
}

bool Window::page_running() const { return m_core->page_running(m_label); }

Result<void> Window::on_window_event(std::function<void(const WindowEvent&)> handler) const {
  return m_core->add_window_handler(m_label, std::move(handler));
}

// --- GlobalShortcuts ---------------------------------------------------------

Result<void> GlobalShortcuts::register_shortcut(const Shortcut& shortcut) const {
  auto core = m_core.lock();
  if (!core) return error("the application has ended");
  return core->register_shortcut(shortcut);
}

Result<void> GlobalShortcuts::unregister_shortcut(const Shortcut& shortcut) const {
  auto core = m_core.lock();
  if (!core) return error("the application has ended");
  return core->unregister_shortcut(shortcut);
}

bool GlobalShortcuts::is_registered(const Shortcut& shortcut) const {
  auto core = m_core.lock();
  return core && core->is_registered(shortcut);
}

// --- AppHandle ---------------------------------------------------------------

AppHandle::AppHandle(std::shared_ptr<Core> core) : m_core(std::move(core)) {}

std::shared_ptr<void> AppHandle::state_by_type(std::type_index type) const {
  auto it = m_core->states.find(type);
  return it == m_core->states.end() ? nullptr : it->second;
}

std::optional<Window> AppHandle::get_window(const std::string& label) const {
  if (!m_core->has_window(label)) return std::nullopt;
  return Window(m_core, label);
}

Result<void> AppHandle::emit(const std::string& event, const Json& payload) const { return m_core->emit(event, payload); }

Result<void> AppHandle::emit_unhurried(const std::string& event, const Json& payload) const {
  return m_core->emit(event, payload, false);
}

void AppHandle::exit(int code) const { m_core->request_exit(code); }

Result<void> AppHandle::run_on_main_thread(std::function<void()> task) const { return m_core->post(std::move(task)); }

Result<void> AppHandle::set_activation_policy(ActivationPolicy policy) const {
  return m_core->request_on_main([core = m_core, policy] { return core->platform().set_activation_policy(policy); });
}

Result<void> AppHandle::create_tray(TrayIcon tray) const { return m_core->create_tray(std::move(tray)); }

GlobalShortcuts AppHandle::global_shortcut() const { return *state<GlobalShortcuts>(); }

const Context& AppHandle::context() const { return m_core->context(); }

// --- Responder ---------------------------------------------------------------

struct Responder::Slot {
  std::function<void(bool, const Json&)> settle;
  bool answered = false;
  ~Slot() {
    if (!answered && settle) settle(false, "the command gave no answer");
  }
};

Responder::Responder(std::function<void(bool ok, const Json& value)> settle) : m_slot(std::make_shared<Slot>()) {
  m_slot->settle = std::move(settle);
}

void Responder::resolve(const Json& value) {
  if (m_slot->answered) return;
  m_slot->answered = true;
  m_slot->settle(true, value);
}

void Responder::reject(const std::string& message) {
  if (m_slot->answered) return;
  m_slot->answered = true;
  m_slot->settle(false, message);
}

bool Responder::answered() const { return m_slot->answered; }

Error invalid_argument(const std::string& member, const std::string& command, const std::string& why) {
  return error("invalid argument `" + member + "` for command `" + command + "`: " + why);
}

Result<bool> CommandCall::arg_bool(const std::string& member) const {
  auto it = args.find(member);
  if (it == args.end()) return invalid_argument(member, name, "missing required key " + member);
  if (!it->is_boolean()) return invalid_argument(member, name, "expected a boolean, found " + it->dump());
  return it->get<bool>();
}

// --- App and Builder ---------------------------------------------------------

App::App(std::shared_ptr<Core> core) : m_core(std::move(core)) {}
AppHandle App::handle() const { return AppHandle(m_core); }
void App::run(RunEventHandler on_run_event) { m_core->run(std::move(on_run_event)); }

Builder::Builder() : m_core(std::make_shared<Core>()) {}

Builder& Builder::manage_by_type(std::type_index type, std::shared_ptr<void> state) {
  m_core->states[type] = std::move(state);
  return *this;
}

Builder& Builder::invoke_handler(CommandDispatcher dispatcher) {
  m_core->dispatcher = std::move(dispatcher);
  return *this;
}

Builder& Builder::global_shortcut_handler(ShortcutHandler handler) {
  m_core->shortcut_handler = std::move(handler);
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  m_core->setup_hook = std::move(hook);
  return *this;
}

Result<App> Builder::build(Context context) {
  if (auto built = m_core->build(std::move(context)); !built) return built.error();
  return App(m_core);
}

}  // namespace shell
