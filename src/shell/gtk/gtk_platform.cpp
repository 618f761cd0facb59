// The shell's GTK 3 backend: one GtkApplication, the event loop on the main thread. The overlay
// page runs in the page host; every other page runs in a window of the web-view helper, a
// process started while the window is shown, so that the web engine never loads into the program.
#include <glib-unix.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <atomic>
#include <cstdio>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "host/x11/thread_pointer.h"
#include "shell/assets.h"
#include "shell/gtk/cross_thread_tasks.h"
#include "shell/gtk/failure_dialog.h"
#include "shell/gtk/global_keys.h"
#include "shell/gtk/guard.h"
#include "shell/gtk/session_bus_loss.h"
#include "shell/gtk/overlay_page_window.h"
#include "shell/gtk/single_instance.h"
#include "shell/gtk/accessibility_bus.h"
#include "shell/gtk/toolkit_gl.h"
#include "shell/gtk/tray.h"
#include "shell/gtk/wayland_session.h"
#include "shell/gtk/web_view_process.h"
#include "shell/gtk/x_connection_loss.h"
#include "shell/gtk/x_monitors.h"
#include "shell/fatal_signals.h"
#include "shell/page_host/command_canvas.h"
#include "shell/page_host/page_host.h"
#include "shell/page_host/runtime/glib_scheduler.h"
#include "shell/page_items_json.h"
#include "shell/page_store.h"
#include "shell/panic.h"
#include "shell/platform.h"

namespace shell {
namespace {

// A window whose page runs in a web view of the helper. The helper, and the web engine's
// processes behind it, exist only while the window is shown; what was asked of the window is
// kept here and told to each helper that shows it.
struct WebWindowEntry {
  using Message = gtk::WebViewProcess::Message;
  WindowConfig config;
  std::unique_ptr<gtk::WebViewProcess> helper;
  bool shown = false;  // as the shell sees it
  bool focus_wanted = false;
  std::optional<PhysicalPosition> position;  // device pixels, asked for or last seen
  std::optional<PhysicalSize> size;
  bool size_asked = false;
  bool keep_above = false;
  bool click_through = false;
  // Scripts whose end someone waits for, by the number the helper answers with.
  std::map<uint64_t, std::function<void()>> evaluating;
  uint64_t next_evaluation = 1;

  void tell(const Message& message) {
    if (helper) helper->send(message);
  }
  // The helper has gone: nobody waits for its scripts any longer.
  void end_helper() {
    helper.reset();
    auto waiting = std::move(evaluating);
    evaluating.clear();
    for (auto& [id, done] : waiting) done();
  }
};

// A window whose page runs in the page host. Without a host (its window or
// script could not be made) every request does nothing.
struct HostedEntry {
  WindowConfig config;
  std::unique_ptr<page_host::PageHost> host;
  host::x11::OverlayWindow* overlay = nullptr;
  bool started = false;
};

// How long a hosted page waits for the stored settings before it starts with none.
constexpr guint kStorageWaitMs = 10000;
// A data folder that fills up while the program runs loses every later change: said once.
constexpr guint kStorageCheckSeconds = 5;
constexpr const char* kStoreFile = "storage.json";

class GtkPlatform : public Platform {
 public:
  ~GtkPlatform() override = default;

  Result<void> init(const Context& context, PlatformEvents* events) override {
    m_context = &context;
    m_events = events;
    m_main = std::this_thread::get_id();
    m_cross_thread = std::make_unique<gtk::CrossThreadTasks>();
    // GDK takes the launcher's startup notification as it opens the display; the first window
    // the program shows is the helper's, which must end it.
    if (const char* startup = g_getenv("DESKTOP_STARTUP_ID")) m_startup_id = startup;
    // In a Wayland session too: the pointer and the overlay need X (XWayland there).
    gdk_set_allowed_backends("x11");
    gtk::keep_toolkit_off_gl();
  gtk::keep_toolkit_off_missing_accessibility_bus();
    if (!gtk_init_check(nullptr, nullptr)) return error("cannot open the display (is DISPLAY set?)");
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return error("Glimra needs an X11 display");
    gtk::show_fatal_errors_in_dialog(context.identity.product_name);
    gtk::report_x_connection_loss();
    report_fatal_signals();
    m_app = gtk_application_new(context.identity.identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS);
    GError* failure = nullptr;
    if (!g_application_register(G_APPLICATION(m_app), nullptr, &failure)) {
      std::string message = failure ? failure->message : "unknown error";
      g_clear_error(&failure);
      return error("cannot register the application: " + message);
    }
    if (g_application_get_is_remote(G_APPLICATION(m_app))) {
      // Another instance runs: this launch is its reopen, and ends here once
      // the request has reached it.
      g_application_activate(G_APPLICATION(m_app));
      if (GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(m_app))) {
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
      }
      exit_process(0);
    }
    gtk::keep_running_without_session_bus(G_APPLICATION(m_app));
    if (!claim_instance(display)) exit_process(0);
    gtk::warn_of_wayland_session();
    open_store();
    m_keys = std::make_unique<gtk::GlobalKeys>(
        [this](const Shortcut& s, ShortcutState state) { m_events->on_shortcut(s, state); });
    if (!context.default_window_icon.rgba.empty()) {
      const Image& icon = context.default_window_icon;
      GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, int(icon.width),
                                                   int(icon.height), int(icon.width * 4), nullptr, nullptr);
      gtk_window_set_default_icon(pixbuf);
      g_object_unref(pixbuf);
    }
    return ok();
  }

  void run(std::function<void()> on_ready) override {
    m_on_ready = std::move(on_ready);
    g_signal_connect(m_app, "activate", G_CALLBACK(on_activate), this);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
      g_unix_signal_add(signal, G_SOURCE_FUNC(+[](gpointer self) -> gboolean {
                          gtk::guarded([&] { static_cast<GtkPlatform*>(self)->m_events->on_exit_signal(); });
                          return G_SOURCE_CONTINUE;
                        }),
                        this);
    }
    g_application_hold(G_APPLICATION(m_app));  // the run does not end with the last window
    g_application_run(G_APPLICATION(m_app), 0, nullptr);
    exit_process(m_exit_code);
  }

  bool is_main_thread() const override { return std::this_thread::get_id() == m_main; }

  bool post(std::function<void()> task) override { return post(std::move(task), true); }
  bool post_unhurried(std::function<void()> task) override { return post(std::move(task), false); }

  bool post(std::function<void()> task, bool wake) {
    if (m_ending) return false;
    if (!is_main_thread() && m_cross_thread && m_cross_thread->post(std::move(task), wake)) return true;
    auto* boxed = new std::function<void()>(std::move(task));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          gtk::guarded([&] { (*static_cast<std::function<void()>*>(data))(); });
          return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    return true;
  }

  void end(int code) override {
    m_ending = true;
    m_exit_code = code;
    g_application_release(G_APPLICATION(m_app));
    g_application_quit(G_APPLICATION(m_app));
  }

  Result<void> create_window(const WindowConfig& config) override {
    if (config.page_host) return create_hosted(config);
    auto entry = std::make_unique<WebWindowEntry>();
    entry->config = config;
    std::string label = config.label;
    m_windows[label] = std::move(entry);
    if (config.visible) (void)show(label);
    return ok();
  }

  Result<void> show(const std::string& window) override {
    if (auto* h = hosted(window)) return with_host(*h, [](auto& host) { host.show(); });
    return with(window, [this](WebWindowEntry& e) {
      e.shown = true;
      if (e.helper) {
        e.tell({{"t", "show"}});
        return;
      }
      open_view(e);
    });
  }
  Result<void> hide(const std::string& window) override {
    if (auto* h = hosted(window)) return with_host(*h, [](auto& host) { host.hide(); });
    return with(window, [this](WebWindowEntry& e) {
      e.shown = false;
      e.focus_wanted = false;
      close_view(e);
    });
  }
  Result<void> unminimize(const std::string& window) override {
    if (hosted(window)) return ok();
    return with(window, [](WebWindowEntry& e) { e.tell({{"t", "unminimize"}}); });
  }
  Result<void> focus(const std::string& window) override {
    if (hosted(window)) return ok();  // never focused
    return with(window, [](WebWindowEntry& e) {
      // A helper still waiting for the stored settings is told once it starts.
      if (!e.helper) {
        e.focus_wanted = e.shown;
        return;
      }
      e.tell({{"t", "focus"}});
    });
  }
  Result<void> set_position(const std::string& window, PhysicalPosition p) override {
    if (auto* h = hosted(window)) return with_host(*h, [p](auto& host) { host.move(p.x, p.y); });
    return with(window, [p](WebWindowEntry& e) {
      e.position = p;
      e.tell({{"t", "move"}, {"x", p.x}, {"y", p.y}});
    });
  }
  Result<void> set_size(const std::string& window, PhysicalSize s) override {
    if (auto* h = hosted(window)) {
      return with_host(*h, [s](auto& host) { host.resize(std::max(1, int(s.width)), std::max(1, int(s.height))); });
    }
    return with(window, [s](WebWindowEntry& e) {
      e.size = s;
      e.size_asked = true;
      e.tell({{"t", "resize"}, {"width", s.width}, {"height", s.height}});
    });
  }
  Result<void> set_ignore_cursor_events(const std::string& window, bool ignore) override {
    if (auto* h = hosted(window)) {
      if (h->overlay) h->overlay->set_click_through(ignore);
      return ok();
    }
    return with(window, [ignore](WebWindowEntry& e) {
      e.click_through = ignore;
      e.tell({{"t", "click_through"}, {"on", ignore}});
    });
  }
  Result<void> set_always_on_top(const std::string& window, bool on_top) override {
    if (hosted(window)) return ok();  // the overlay's stacking keeps it on top
    return with(window, [on_top](WebWindowEntry& e) {
      e.keep_above = on_top;
      e.tell({{"t", "keep_above"}, {"on", on_top}});
    });
  }
  Result<void*> native_window(const std::string& window) override {
    // A host that failed hands out no window: messages to it do nothing.
    if (auto* h = hosted(window)) return static_cast<void*>(h->overlay);
    if (!find(window)) return error("window `" + window + "` not found");
    return error("window `" + window + "` is drawn by the web-view helper");
  }
  Result<bool> is_visible(const std::string& window) override {
    if (auto* h = hosted(window)) return h->host && h->host->visible();
    auto* e = find(window);
    if (!e) return error("window `" + window + "` not found");
    return e->shown;
  }
  Result<PhysicalPosition> outer_position(const std::string& window) override {
    if (auto* h = hosted(window)) return h->host ? h->host->position() : PhysicalPosition{};
    auto* e = find(window);
    if (!e) return error("window `" + window + "` not found");
    if (e->position) return *e->position;
    int scale = display_scale();
    return e->config.position ? PhysicalPosition{e->config.position->x * scale, e->config.position->y * scale}
                              : PhysicalPosition{};
  }
  Result<PhysicalSize> inner_size(const std::string& window) override {
    if (auto* h = hosted(window)) return h->host ? h->host->size() : PhysicalSize{};
    auto* e = find(window);
    if (!e) return error("window `" + window + "` not found");
    if (e->size) return *e->size;
    int scale = display_scale();
    return PhysicalSize{uint32_t(e->config.width * scale), uint32_t(e->config.height * scale)};
  }
  Result<double> scale_factor(const std::string& window) override {
    if (auto* h = hosted(window)) return h->host ? h->host->scale_factor() : 1.0;
    if (!find(window)) return error("window `" + window + "` not found");
    return double(display_scale());
  }
  Result<void> evaluate_script(const std::string& window, const std::string& script) override {
    if (auto* h = hosted(window)) return with_host(*h, [&](auto& host) { host.evaluate(script); });
    auto* e = find(window);
    if (!e) return error("window `" + window + "` not found");
    // No page runs while the window is closed.
    e->tell({{"t", "eval"}, {"script", script}});
    return ok();
  }

  Result<void> deliver_script(const std::string& window, const std::string& script,
                              std::function<void()> done) override {
    if (auto* h = hosted(window)) {
      // The page runs a script to its end before the call returns.
      auto evaluated = with_host(*h, [&](auto& host) { host.evaluate(script); });
      done();
      return evaluated;
    }
    auto* e = find(window);
    if (!e) return error("window `" + window + "` not found");
    if (!e->helper) {
      done();
      return ok();
    }
    uint64_t id = e->next_evaluation++;
    e->evaluating[id] = std::move(done);
    e->tell({{"t", "eval"}, {"script", script}, {"id", id}});
    return ok();
  }
  Result<void> reload_page(const std::string& window) override {
    if (auto* h = hosted(window)) {
      h->started = false;
      start_hosted(window);
      return ok();
    }
    return with(window, [this](WebWindowEntry& e) {
      if (e.helper) {
        e.tell({{"t", "reload"}});
      } else if (e.shown) {
        open_view(e);  // the helper itself ended
      }
    });
  }

  Result<std::vector<Monitor>> available_monitors() override {
    GdkDisplay* display = gdk_display_get_default();
    std::vector<Monitor> list;
    int n = gdk_display_get_n_monitors(display);
    for (int i = 0; i < n; ++i) {
      GdkMonitor* monitor = gdk_display_get_monitor(display, i);
      GdkRectangle area;
      gdk_monitor_get_geometry(monitor, &area);
      int scale = gdk_monitor_get_scale_factor(monitor);
      const char* model = gdk_monitor_get_model(monitor);
      list.push_back(Monitor{model ? model : "", PhysicalPosition{area.x * scale, area.y * scale},
                             PhysicalSize{uint32_t(area.width * scale), uint32_t(area.height * scale)}, double(scale)});
    }
    // GDK leaves out the monitors that split one output (`xrandr --setmonitor`).
    double scale = list.empty() ? 1.0 : list.front().scale_factor;
    auto reported = gtk::x_monitors(GDK_DISPLAY_XDISPLAY(display), scale);
    return reported.size() > list.size() ? reported : list;
  }

  Result<CursorPosition> cursor_position() override {
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return error("no pointer device");
    double x = 0, y = 0;
    gdk_device_get_position_double(pointer, nullptr, &x, &y);
    // GDK speaks in logical pixels; X11 scales the whole screen by one factor.
    GdkMonitor* first = gdk_display_get_monitor(display, 0);
    double scale = first ? gdk_monitor_get_scale_factor(first) : 1;
    return CursorPosition{x * scale, y * scale};
  }
  // The root window's coordinates are physical pixels already.
  std::optional<Result<CursorPosition>> cursor_position_on_this_thread() override {
    auto read = host::x11::pointer_on_thread_connection();
    if (!read) return Result<CursorPosition>(error("the pointer cannot be read on this thread"));
    return Result<CursorPosition>(CursorPosition{read->x, read->y});
  }

  // X11 programs have no Dock: every program is a regular one.
  Result<void> set_activation_policy(ActivationPolicy) override { return ok(); }

  Result<void> register_shortcut(const Shortcut& shortcut) override { return m_keys->grab(shortcut); }
  Result<void> unregister_shortcut(const Shortcut& shortcut) override { return m_keys->ungrab(shortcut); }

  Result<void> create_tray(const TrayConfig& tray) override {
    return gtk::create_tray(tray, [this](const std::string& id) { m_events->on_menu_click(id); });
  }

 private:
  Result<void> create_hosted(const WindowConfig& config) {
    auto entry = std::make_unique<HostedEntry>();
    entry->config = config;
    std::string label = config.label;
    auto script = serve_asset(m_context->hosted_pages, "/" + config.page);
    auto window = host::x11::OverlayWindow::create(config.title);
    HostedEntry& added = *(m_hosted[label] = std::move(entry));
    if (!script || !window) {
      host_failed(label, script ? window.error().message : script.error().message);
      return ok();
    }
    added.overlay = window.value().get();
    auto page_window = std::make_unique<gtk::OverlayPageWindow>(std::move(window).value());
    int scale = page_window->overlay().scale_factor();
    if (config.position) page_window->move(config.position->x * scale, config.position->y * scale);
    page_window->resize(int(config.width) * scale, int(config.height) * scale);
    added.host = std::make_unique<page_host::PageHost>(page_host::PageHost::Parts{
        label, std::move(script).value().body, std::move(page_window),
        [] { return std::make_unique<page_host::CommandCanvas>(); }, m_store.get(), &m_scheduler,
        [this, label](const std::string& text) { m_events->on_page_message(label, text); },
        [this, label](bool drawing) { m_events->on_page_drawing(label, drawing); }});
    if (config.visible) added.host->show();
    // The page reads its storage as it starts: it waits for the stored settings, for a while.
    when_storage_ready([this, label] { start_hosted(label); });
    using Waiting = std::pair<GtkPlatform*, std::string>;
    GSourceFunc wait_over = [](gpointer data) -> gboolean {
      auto* waiting = static_cast<Waiting*>(data);
      gtk::guarded([&] { waiting->first->start_hosted(waiting->second); });
      return G_SOURCE_REMOVE;
    };
    g_timeout_add_full(G_PRIORITY_DEFAULT, kStorageWaitMs, wait_over, new Waiting(this, label),
                       [](gpointer data) { delete static_cast<Waiting*>(data); });
    return ok();
  }

  static int display_scale() {
    GdkWindow* root = gdk_get_default_root_window();
    return root ? gdk_window_get_scale_factor(root) : 1;
  }

  // The pages' storage is the program's own file; at a start where it has never been written, what
  // an earlier version left in the web engine's storage is read into it first, by the helper.
  void open_store() {
    std::string data = std::string(g_get_user_data_dir()) + "/" + m_context->identity.identifier;
    m_store = std::make_unique<PageStore>(data + "/" + kStoreFile);
    m_store->on_change([this] { tell_store_changed(); });
    watch_storage_room();
    std::string web_data = data + "/webdata";
    if (m_store->written() || !legacy_storage_present(web_data)) {
      storage_ready();
      return;
    }
    auto reader = gtk::WebViewProcess::start(
        {"--read-storage", web_data}, [this](const gtk::WebViewProcess::Message& message) { adopt_legacy(message); },
        [this] { legacy_unread("the web-view helper ended"); });
    if (!reader) {
      std::fprintf(stderr, "[glimra] the stored settings cannot be read: %s\n", reader.error().message.c_str());
      storage_ready();
      return;
    }
    m_legacy = std::move(reader).value();
    // An engine that never answers is given up for this run, as the hosted page gives up waiting;
    // the store stays unwritten, so the next start reads it again.
    g_timeout_add(kStorageWaitMs, G_SOURCE_FUNC(+[](gpointer self) -> gboolean {
                    gtk::guarded([&] { static_cast<GtkPlatform*>(self)->legacy_unread("the web engine did not answer"); });
                    return G_SOURCE_REMOVE;
                  }),
                  this);
  }

  // The web engine's storage folder of an earlier version holds a database.
  static bool legacy_storage_present(const std::string& web_data) {
    GDir* folder = g_dir_open((web_data + "/localstorage").c_str(), 0, nullptr);
    if (!folder) return false;
    bool any = g_dir_read_name(folder) != nullptr;
    g_dir_close(folder);
    return any;
  }

  void adopt_legacy(const gtk::WebViewProcess::Message& message) {
    if (!m_legacy || message.value("t", "") != "legacy") return;
    // Said by the helper when it failed.
    if (auto items = message.find("items"); items != message.end() && items->is_object()) {
      m_store->adopt(items_from_json(*items));
    }
    m_legacy.reset();
    storage_ready();
  }

  void legacy_unread(const char* why) {
    if (!m_legacy) return;
    std::fprintf(stderr, "[glimra] the stored settings cannot be read: %s\n", why);
    m_legacy.reset();
    storage_ready();
  }

  // Every helper but the one whose page made the change lays the store over its page.
  void tell_store_changed() {
    gtk::WebViewProcess::Message items = items_to_json(m_store->items());
    for (auto& [label, entry] : m_windows) {
      if (label != m_store_changed_by) entry->tell({{"t", "store"}, {"items", items}});
    }
  }

  void watch_storage_room() {
    if (m_store->check_room()) return;
    g_timeout_add_seconds_full(
        G_PRIORITY_LOW, kStorageCheckSeconds,
        [](gpointer self) -> gboolean {
          bool said = false;
          gtk::guarded([&] { said = static_cast<GtkPlatform*>(self)->m_store->check_room(); });
          return said ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
        },
        this, nullptr);
  }

  void storage_ready() {
    m_storage_ready = true;
    auto waiting = std::move(m_storage_waiting);
    m_storage_waiting.clear();
    for (auto& fn : waiting) fn();
  }

  void when_storage_ready(std::function<void()> ready) {
    if (m_storage_ready) {
      ready();
      return;
    }
    m_storage_waiting.push_back(std::move(ready));
  }

  // The page's helper, started once the stored settings are known: the page reads them as it loads.
  // Without its page (one given up) the window is shown empty.
  void open_view(WebWindowEntry& e, bool with_page = true) {
    if (e.helper) return;
    if (!m_storage_ready) {
      when_storage_ready([this, label = e.config.label, with_page] {
        auto* entry = find(label);
        if (entry && entry->shown) open_view(*entry, with_page);
      });
      return;
    }
    std::string label = e.config.label;
    auto helper = gtk::WebViewProcess::start(
        {"--window", label}, [this, label](const gtk::WebViewProcess::Message& message) { heard(label, message); },
        [this, label] { helper_ended(label); }, std::exchange(m_startup_id, std::string()));
    if (!helper) {
      std::fprintf(stderr, "[glimra] the %s window cannot open: %s\n", label.c_str(), helper.error().message.c_str());
      post([this, label] { m_events->on_page_failed(label); });
      return;
    }
    e.helper = std::move(helper).value();
    WebWindowEntry::Message opening = {{"t", "open"}, {"items", items_to_json(m_store->items())}};
    if (!with_page) opening["empty"] = true;
    if (e.position) opening["x"] = e.position->x, opening["y"] = e.position->y;
    if (e.size_asked) opening["width"] = e.size->width, opening["height"] = e.size->height;
    opening["keep_above"] = e.keep_above;
    opening["click_through"] = e.click_through;
    e.tell(opening);
    e.tell({{"t", "show"}});
    if (std::exchange(e.focus_wanted, false)) e.tell({{"t", "focus"}});
  }

  // The helper ends with the window, and the web engine's processes with it.
  void close_view(WebWindowEntry& e) {
    if (!e.helper) return;
    e.end_helper();
    std::string label = e.config.label;
    post([this, label] { m_events->on_page_failed(label); });
  }

  // What the helper tells of its window. Any of these may end the helper, and with it this call's
  // caller: nothing of the entry is used after the program has been told.
  void heard(const std::string& window, const gtk::WebViewProcess::Message& message) {
    auto* e = find(window);
    if (!e) return;
    std::string label = window;
    std::string kind = message.value("t", "");
    if (kind == "message") {
      m_events->on_page_message(label, message.value("text", ""));
    } else if (kind == "evaluated") {
      auto id = message.find("id");
      if (id == message.end() || !id->is_number_unsigned()) return;
      auto done = e->evaluating.extract(id->get<uint64_t>());
      if (!done.empty()) done.mapped()();
    } else if (kind == "terminated") {
      m_events->on_page_terminated(label);
    } else if (kind == "close_requested") {
      if (m_events->on_close_requested(label)) return;
      close_view(*e);
      m_windows.erase(label);
      m_events->on_window_event(label, WindowEvent::Kind::Destroyed);
    } else if (kind == "moved") {
      e->position = PhysicalPosition{message.value("x", 0), message.value("y", 0)};
      e->size = PhysicalSize{message.value("width", 0u), message.value("height", 0u)};
      m_events->on_window_event(label, WindowEvent::Kind::Moved);
    } else if (kind == "focused") {
      m_events->on_window_event(label, WindowEvent::Kind::Focused);
    } else if (kind == "store_set" || kind == "store_remove" || kind == "store_clear") {
      m_store_changed_by = label;
      std::string key = message.value("key", "");
      if (kind == "store_set") {
        m_store->set_item(key, message.value("value", ""));
      } else if (kind == "store_remove") {
        m_store->remove_item(key);
      } else {
        m_store->clear();
      }
      m_store_changed_by.clear();
    }
  }

  // The helper went by itself: crashed, killed or unable to run. For the program its page ended.
  void helper_ended(const std::string& label) {
    auto* e = find(label);
    if (!e || !e->helper) return;
    e->end_helper();
    if (!e->shown) return;
    m_events->on_page_terminated(label);
    // A page given up stays so, in a window that stays on the screen empty, as when its web
    // process ended: the window does not vanish with the helper.
    if (auto* still = find(label); still && still->shown && !still->helper) open_view(*still, false);
  }

  void start_hosted(const std::string& label) {
    auto* h = hosted(label);
    if (!h || !h->host || h->started) return;
    h->started = true;
    if (auto started = h->host->start(); !started) host_failed(label, started.error().message);
  }

  // The page cannot run: the shell counts it as not running, so the pointer stays shown.
  void host_failed(const std::string& label, const std::string& why) {
    std::fprintf(stderr, "[glimra] the %s page cannot run, the pointer stays shown: %s\n", label.c_str(), why.c_str());
    if (auto* h = hosted(label)) h->host.reset(), h->overlay = nullptr;
    m_events->on_page_failed(label);
  }

  HostedEntry* hosted(const std::string& label) {
    auto it = m_hosted.find(label);
    return it == m_hosted.end() ? nullptr : it->second.get();
  }

  template <class Fn>
  Result<void> with_host(HostedEntry& entry, Fn fn) {
    if (entry.host) fn(*entry.host);
    return ok();
  }

  // Without a session bus the application id finds no running instance: the
  // display does. False when this launch is not the first and must end.
  bool claim_instance(GdkDisplay* display) {
    m_instance = std::make_unique<gtk::SingleInstance>(display, m_context->identity.identifier);
    switch (m_instance->claim()) {
      case gtk::SingleInstance::Claim::First:
        m_instance->on_reopen([this] {
          if (m_ready) m_events->on_reopen();
        });
        return true;
      case gtk::SingleInstance::Claim::ReopenSent:
        return false;
      case gtk::SingleInstance::Claim::AlreadyRunning:
        std::fprintf(stderr, "[glimra] %s is already running\n", m_context->identity.product_name.c_str());
        return false;
    }
    return true;
  }

  WebWindowEntry* find(const std::string& label) {
    auto it = m_windows.find(label);
    return it == m_windows.end() ? nullptr : it->second.get();
  }

  template <class Fn>
  Result<void> with(const std::string& label, Fn fn) {
    auto* e = find(label);
    if (!e) return error("window `" + label + "` not found");
    fn(*e);
    return ok();
  }

  static void on_activate(GtkApplication*, gpointer data) {
    gtk::guarded([&] {
      auto* self = static_cast<GtkPlatform*>(data);
      if (self->m_ready) {
        self->m_events->on_reopen();
        // The launch that asked for it may have begun a startup notification: it ends here, since
        // the window it brings forward belongs to the helper.
        gdk_notify_startup_complete();
        return;
      }
      self->m_ready = true;
      self->m_on_ready();
      // Past start-up, a fatal error is reported on standard error only: a dialog
      // would keep a broken program waiting for a person.
      set_fatal_notice(nullptr);
    });
  }

  const Context* m_context = nullptr;
  PlatformEvents* m_events = nullptr;
  std::thread::id m_main;
  std::unique_ptr<gtk::CrossThreadTasks> m_cross_thread;
  GtkApplication* m_app = nullptr;
  std::unique_ptr<gtk::GlobalKeys> m_keys;
  std::unique_ptr<gtk::SingleInstance> m_instance;
  std::map<std::string, std::unique_ptr<WebWindowEntry>> m_windows;
  page_host::runtime::GLibScheduler m_scheduler;
  std::unique_ptr<PageStore> m_store;
  std::unique_ptr<gtk::WebViewProcess> m_legacy;
  std::string m_store_changed_by;  // the window whose page is changing the store
  std::string m_startup_id;
  bool m_storage_ready = false;
  std::vector<std::function<void()>> m_storage_waiting;
  std::map<std::string, std::unique_ptr<HostedEntry>> m_hosted;
  std::function<void()> m_on_ready;
  bool m_ready = false;
  std::atomic<bool> m_ending{false};
  int m_exit_code = 0;
};

}  // namespace

std::unique_ptr<Platform> make_platform() { return std::make_unique<GtkPlatform>(); }

}  // namespace shell
