// The shell's GTK 3 + WebKitGTK backend: one GtkApplication, one GtkWindow
// with a web view per configured window, the event loop on the main thread.
#include <glib-unix.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <cmath>
#include <map>
#include <memory>
#include <thread>

#include "shell/assets.h"
#include "shell/gtk/composited_visibility.h"
#include "shell/gtk/engine_pages.h"
#include "shell/gtk/engine_settings.h"
#include "shell/gtk/failure_dialog.h"
#include "shell/gtk/global_keys.h"
#include "shell/gtk/guard.h"
#include "shell/gtk/key_flood_guard.h"
#include "shell/gtk/session_bus_loss.h"
#include "shell/gtk/overlay_page_window.h"
#include "shell/gtk/legacy_storage.h"
#include "shell/gtk/single_instance.h"
#include "shell/gtk/storage_bridge.h"
#include "shell/gtk/tray.h"
#include "shell/gtk/wayland_session.h"
#include "shell/gtk/web_context.h"
#include "shell/gtk/web_process_watch.h"
#include "shell/gtk/x_connection_loss.h"
#include "shell/gtk/x_monitors.h"
#include "shell/fatal_signals.h"
#include "shell/page_host/command_canvas.h"
#include "shell/page_host/page_host.h"
#include "shell/page_host/runtime/glib_scheduler.h"
#include "shell/page_store.h"
#include "shell/panic.h"
#include "shell/platform.h"

namespace shell {
namespace {

// A window whose page runs in a web view. The view, and the web engine's
// processes behind it, exist only while the window is shown; the window is
// mapped once its page has loaded, so that it never shows an empty view.
struct GtkWindowEntry {
  WindowConfig config;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::unique_ptr<gtk::StorageBridge> storage;
  bool shown = false;  // as the shell sees it
  bool loaded = false;
  bool focus_wanted = false;
  guint map_wait = 0;
  bool minimized = false;
};

// A window whose page runs in the page host. Without a host (its window or
// script could not be made) every request does nothing.
struct HostedEntry {
  WindowConfig config;
  std::unique_ptr<page_host::PageHost> host;
  host::x11::OverlayWindow* overlay = nullptr;
  bool started = false;
};

// After the last web view ends, how long before the web engine's code is handed back.
constexpr guint kEngineIdleAfterS = 3;

// How long a hosted page waits for the stored settings before it starts with none.
constexpr guint kStorageWaitMs = 10000;
// A page that has not loaded by then is shown as far as it got.
constexpr guint kMapWaitMs = 5000;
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
    // In a Wayland session too: the pointer and the overlay need X (XWayland there).
    gdk_set_allowed_backends("x11");
    gtk::keep_toolkit_off_gl();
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
    (void)gtk::WebContext::own_filter();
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

  bool post(std::function<void()> task) override {
    if (m_ending) return false;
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
    auto entry = std::make_unique<GtkWindowEntry>();
    entry->config = config;
    GtkWidget* window = gtk_application_window_new(m_app);
    gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), int(config.width), int(config.height));
    // A fixed size is given as equal least and greatest sizes: a window that is not resizable
    // takes its child's natural size, and a web view's is that of the page it last laid out.
    gtk_window_set_resizable(GTK_WINDOW(window), TRUE);
    gtk_window_set_decorated(GTK_WINDOW(window), config.decorations);
    gtk_window_set_deletable(GTK_WINDOW(window), config.closable);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), config.skip_taskbar);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(window), config.skip_taskbar);
    gtk_window_set_keep_above(GTK_WINDOW(window), config.always_on_top);
    gtk_window_set_focus_on_map(GTK_WINDOW(window), config.focus);
    gtk_window_set_accept_focus(GTK_WINDOW(window), config.focusable);
    if (!config.resizable) fix_size(window, int(config.width), int(config.height));
    if (!config.minimizable || !config.maximizable) {
      gtk_window_set_type_hint(GTK_WINDOW(window), config.decorations ? GDK_WINDOW_TYPE_HINT_DIALOG
                                                                      : GDK_WINDOW_TYPE_HINT_UTILITY);
    }
    if (config.position) {
      gtk_window_move(GTK_WINDOW(window), config.position->x, config.position->y);
    } else {
      gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    }
    if (config.transparent) {
      GdkScreen* screen = gtk_widget_get_screen(window);
      if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window, visual);
      gtk_widget_set_app_paintable(window, TRUE);
      // The web view paints over what the window holds: clear it first, or
      // every earlier frame would stay visible through the transparent parts.
      g_signal_connect(window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer) -> gboolean {
                         cairo_save(cr);
                         cairo_set_source_rgba(cr, 0, 0, 0, 0);
                         cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
                         cairo_paint(cr);
                         cairo_restore(cr);
                         return FALSE;
                       }),
                       nullptr);
      gtk::CompositedVisibility::attach(window);
    }

    std::string label = config.label;
    if (config.focusable) gtk::guard_against_key_floods(window);
    entry->window = window;

    g_object_set_data(G_OBJECT(window), "glimra-platform", this);
    g_object_set_data_full(G_OBJECT(window), "glimra-label", g_strdup(label.c_str()), g_free);
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), nullptr);
    g_signal_connect(window, "window-state-event", G_CALLBACK(on_state), nullptr);
    g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), nullptr);
    g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus), nullptr);

    gtk_widget_realize(window);
    m_windows[label] = std::move(entry);
    if (config.visible) (void)show(label);
    return ok();
  }

  Result<void> show(const std::string& window) override {
    if (auto* h = hosted(window)) return with_host(*h, [](auto& host) { host.show(); });
    return with(window, [this](GtkWindowEntry& e) {
      e.shown = true;
      if (e.loaded) {
        map_window(e);
        return;
      }
      open_view(e);
    });
  }
  Result<void> hide(const std::string& window) override {
    if (auto* h = hosted(window)) return with_host(*h, [](auto& host) { host.hide(); });
    return with(window, [this](GtkWindowEntry& e) {
      e.shown = false;
      e.focus_wanted = false;
      if (auto* composited = gtk::CompositedVisibility::of(e.window)) {
        composited->hide();
      } else {
        gtk_widget_hide(e.window);
      }
      close_view(e);
    });
  }
  Result<void> unminimize(const std::string& window) override {
    if (hosted(window)) return ok();
    return with(window, [](GtkWindowEntry& e) { gtk_window_deiconify(GTK_WINDOW(e.window)); });
  }
  Result<void> focus(const std::string& window) override {
    if (hosted(window)) return ok();  // never focused
    return with(window, [](GtkWindowEntry& e) {
      if (e.shown && !gtk_widget_get_mapped(e.window)) {
        e.focus_wanted = true;  // once mapped
        return;
      }
      // A reopen comes with no event; window managers that check the time
      // refuse a request without one.
      guint32 time = gtk_get_current_event_time();
      GdkWindow* gdk_window = gtk_widget_get_window(e.window);
      if (time == GDK_CURRENT_TIME && gdk_window && GDK_IS_X11_WINDOW(gdk_window)) time = gdk_x11_get_server_time(gdk_window);
      gtk_window_present_with_time(GTK_WINDOW(e.window), time);
    });
  }
  Result<void> set_position(const std::string& window, PhysicalPosition p) override {
    if (auto* h = hosted(window)) return with_host(*h, [p](auto& host) { host.move(p.x, p.y); });
    return with(window, [p](GtkWindowEntry& e) {
      int scale = gtk_widget_get_scale_factor(e.window);
      gtk_window_move(GTK_WINDOW(e.window), p.x / scale, p.y / scale);
    });
  }
  Result<void> set_size(const std::string& window, PhysicalSize s) override {
    if (auto* h = hosted(window)) {
      return with_host(*h, [s](auto& host) { host.resize(std::max(1, int(s.width)), std::max(1, int(s.height))); });
    }
    return with(window, [s](GtkWindowEntry& e) {
      int scale = gtk_widget_get_scale_factor(e.window);
      int w = std::max(1, int(s.width) / scale), h = std::max(1, int(s.height) / scale);
      if (!e.config.resizable) fix_size(e.window, w, h);
      gtk_window_resize(GTK_WINDOW(e.window), w, h);
    });
  }
  Result<void> set_ignore_cursor_events(const std::string& window, bool ignore) override {
    if (auto* h = hosted(window)) {
      if (h->overlay) h->overlay->set_click_through(ignore);
      return ok();
    }
    return with(window, [ignore](GtkWindowEntry& e) {
      if (ignore) {
        cairo_region_t* empty = cairo_region_create();
        gtk_widget_input_shape_combine_region(e.window, empty);
        cairo_region_destroy(empty);
      } else {
        gtk_widget_input_shape_combine_region(e.window, nullptr);
      }
    });
  }
  Result<void> set_always_on_top(const std::string& window, bool on_top) override {
    if (hosted(window)) return ok();  // the overlay's stacking keeps it on top
    return with(window, [on_top](GtkWindowEntry& e) { gtk_window_set_keep_above(GTK_WINDOW(e.window), on_top); });
  }
  Result<void*> native_window(const std::string& window) override {
    // A host that failed hands out no window: messages to it do nothing.
    if (auto* h = hosted(window)) return static_cast<void*>(h->overlay);
    auto* e = find(window);
    if (!e) return error("window `" + window + "` not found");
    return static_cast<void*>(e->window);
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
    int x = 0, y = 0, scale = gtk_widget_get_scale_factor(e->window);
    gtk_window_get_position(GTK_WINDOW(e->window), &x, &y);
    return PhysicalPosition{x * scale, y * scale};
  }
  Result<PhysicalSize> inner_size(const std::string& window) override {
    if (auto* h = hosted(window)) return h->host ? h->host->size() : PhysicalSize{};
    auto* e = find(window);
    if (!e) return error("window `" + window + "` not found");
    int w = 0, h = 0, scale = gtk_widget_get_scale_factor(e->window);
    gtk_window_get_size(GTK_WINDOW(e->window), &w, &h);
    return PhysicalSize{uint32_t(w * scale), uint32_t(h * scale)};
  }
  Result<double> scale_factor(const std::string& window) override {
    if (auto* h = hosted(window)) return h->host ? h->host->scale_factor() : 1.0;
    auto* e = find(window);
    if (!e) return error("window `" + window + "` not found");
    return double(gtk_widget_get_scale_factor(e->window));
  }
  Result<void> evaluate_script(const std::string& window, const std::string& script) override {
    if (auto* h = hosted(window)) return with_host(*h, [&](auto& host) { host.evaluate(script); });
    auto* e = find(window);
    if (!e) return error("window `" + window + "` not found");
    if (!e->view) return ok();  // no page runs while the window is closed
    webkit_web_view_evaluate_javascript(e->view, script.data(), gssize(script.size()), nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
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
    if (!e->view) {
      done();
      return ok();
    }
    gtk::evaluate_then(e->view, script, std::move(done));
    return ok();
  }
  Result<void> reload_page(const std::string& window) override {
    if (auto* h = hosted(window)) {
      h->started = false;
      start_hosted(window);
      return ok();
    }
    return with(window, [](GtkWindowEntry& e) {
      if (e.view) webkit_web_view_reload(e.view);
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
        [this, label](const std::string& text) { m_events->on_page_message(label, text); }});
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

  static void fix_size(GtkWidget* window, int width, int height) {
    GdkGeometry size{};
    size.min_width = size.max_width = width;
    size.min_height = size.max_height = height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &size, GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  }

  // The pages' storage is the program's own file; at a start where it has never been written, what
  // an earlier version left in the web engine's storage is read into it first.
  void open_store() {
    std::string data = std::string(g_get_user_data_dir()) + "/" + m_context->identity.identifier;
    m_store = std::make_unique<PageStore>(data + "/" + kStoreFile);
    m_store->on_change([this] {
      for (auto& [label, entry] : m_windows) {
        if (entry->storage) entry->storage->store_changed();
      }
    });
    watch_storage_room();
    std::string web_data = data + "/webdata";
    if (m_store->written() || !gtk::LegacyStorage::present(web_data)) {
      storage_ready();
      return;
    }
    m_legacy = std::make_unique<gtk::LegacyStorage>(*m_context, web_data, [this](auto items) {
      if (items) m_store->adopt(std::move(*items));
      m_legacy.reset();
      storage_ready();
    });
    // An engine that never answers is given up for this run, as the hosted page gives up waiting;
    // the store stays unwritten, so the next start reads it again.
    g_timeout_add(kStorageWaitMs, G_SOURCE_FUNC(+[](gpointer self) -> gboolean {
                    gtk::guarded([&] {
                      auto* platform = static_cast<GtkPlatform*>(self);
                      if (!platform->m_legacy) return;
                      std::fprintf(stderr, "[glimra] the stored settings cannot be read: the web engine did not answer\n");
                      platform->m_legacy.reset();
                      platform->storage_ready();
                    });
                    return G_SOURCE_REMOVE;
                  }),
                  this);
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

  // The page's view, in a web context made for it when no other view has one.
  void open_view(GtkWindowEntry& e) {
    if (e.view) return;
    if (!m_storage_ready) {
      // The page reads its storage as it loads: not before what an earlier version stored is in it.
      when_storage_ready([this, label = e.config.label] {
        auto* entry = find(label);
        if (entry && entry->shown) open_view(*entry);
      });
      return;
    }
    if (!m_web) m_web = std::make_unique<gtk::WebContext>(*m_context);
    std::string label = e.config.label;
    WebKitWebView* view = m_web->create_view([this, label](const std::string& text) {
      auto* entry = find(label);
      // Only our own pages may speak to the program.
      if (!entry || !entry->view || !gtk::WebContext::is_own_page(entry->view)) return;
      gtk::page_heard(entry->view);
      m_events->on_page_message(label, text);
    });
    if (e.config.transparent) {
      GdkRGBA clear{0, 0, 0, 0};
      webkit_web_view_set_background_color(view, &clear);
    }
    gtk::watch_web_process(view, [this, label] { m_events->on_page_terminated(label); });
    e.storage = std::make_unique<gtk::StorageBridge>(view, *m_store);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_view_load), e.window);
    gtk_container_add(GTK_CONTAINER(e.window), GTK_WIDGET(view));
    gtk_widget_show(GTK_WIDGET(view));
    e.view = view;
    e.map_wait = g_timeout_add(kMapWaitMs, G_SOURCE_FUNC(+[](gpointer window) -> gboolean {
                                 gtk::guarded([&] {
                                   auto* self = platform_of(GTK_WIDGET(window));
                                   if (auto* entry = self->find(label_of(GTK_WIDGET(window)))) {
                                     entry->map_wait = 0;
                                     self->map_window(*entry);
                                   }
                                 });
                                 return G_SOURCE_REMOVE;
                               }),
                               e.window);
    std::string uri = std::string(gtk::WebContext::kOrigin) + "/" + e.config.page;
    webkit_web_view_load_uri(view, uri.c_str());
  }

  // The view ends with its page, and the web context with the last view: the engine's processes end.
  void close_view(GtkWindowEntry& e) {
    if (!e.view) return;
    if (e.map_wait) g_source_remove(e.map_wait);
    e.map_wait = 0;
    e.storage.reset();
    g_signal_handlers_disconnect_by_data(e.view, e.window);
    g_signal_handlers_disconnect_matched(e.view, G_SIGNAL_MATCH_ID,
                                         g_signal_lookup("web-process-terminated", WEBKIT_TYPE_WEB_VIEW), 0, nullptr,
                                         nullptr, nullptr);
    gtk_widget_destroy(GTK_WIDGET(e.view));
    e.view = nullptr;
    e.loaded = false;
    std::string label = e.config.label;
    post([this, label] { m_events->on_page_failed(label); });
    for (auto& [other, entry] : m_windows) {
      if (entry->view) return;
    }
    m_web.reset();
    // The engine tears its last objects down from the main loop: its code is idle a little later.
    // A window opened again by then has the engine back in use.
    g_timeout_add_seconds(kEngineIdleAfterS, [](gpointer self) -> gboolean {
      gtk::guarded([&] {
        if (!static_cast<GtkPlatform*>(self)->m_web) gtk::release_engine_pages();
      });
      return G_SOURCE_REMOVE;
    }, this);
  }

  static void on_view_load(WebKitWebView*, WebKitLoadEvent event, gpointer window) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    gtk::guarded([&] {
      auto* self = platform_of(GTK_WIDGET(window));
      auto* e = self->find(label_of(GTK_WIDGET(window)));
      if (!e) return;
      e->loaded = true;
      if (e->map_wait) g_source_remove(e->map_wait);
      e->map_wait = 0;
      self->map_window(*e);
    });
  }

  void map_window(GtkWindowEntry& e) {
    if (!e.shown) return;
    if (auto* composited = gtk::CompositedVisibility::of(e.window)) {
      composited->show();
      return;
    }
    // Already on the screen: its page loaded again after its process ended.
    if (gtk_widget_get_mapped(e.window)) return;
    gtk_widget_show(e.window);
    if (e.config.focus) gtk_window_present(GTK_WINDOW(e.window));
    if (e.focus_wanted) {
      e.focus_wanted = false;
      (void)focus(e.config.label);
    }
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

  GtkWindowEntry* find(const std::string& label) {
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

  static GtkPlatform* platform_of(GtkWidget* window) {
    return static_cast<GtkPlatform*>(g_object_get_data(G_OBJECT(window), "glimra-platform"));
  }
  static std::string label_of(GtkWidget* window) {
    return static_cast<const char*>(g_object_get_data(G_OBJECT(window), "glimra-label"));
  }

  static void on_activate(GtkApplication*, gpointer data) {
    gtk::guarded([&] {
      auto* self = static_cast<GtkPlatform*>(data);
      if (self->m_ready) {
        self->m_events->on_reopen();
        return;
      }
      self->m_ready = true;
      self->m_on_ready();
      // Past start-up, a fatal error is reported on standard error only: a dialog
      // would keep a broken program waiting for a person.
      set_fatal_notice(nullptr);
    });
  }

  static gboolean on_delete(GtkWidget* window, GdkEvent*, gpointer) {
    bool prevented = true;
    gtk::guarded([&] { prevented = platform_of(window)->m_events->on_close_requested(label_of(window)); });
    return prevented ? TRUE : FALSE;
  }

  static void on_destroy(GtkWidget* window, gpointer) {
    gtk::guarded([&] {
      auto* self = platform_of(window);
      std::string label = label_of(window);
      if (auto* e = self->find(label); e && e->map_wait) g_source_remove(e->map_wait);
      self->m_windows.erase(label);
      self->m_events->on_window_event(label, WindowEvent::Kind::Destroyed);
    });
  }

  static gboolean on_state(GtkWidget* window, GdkEventWindowState* event, gpointer) {
    gtk::guarded([&] {
      if (auto* e = platform_of(window)->find(label_of(window))) {
        e->minimized = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
      }
    });
    return FALSE;
  }

  static gboolean on_configure(GtkWidget* window, GdkEvent*, gpointer) {
    gtk::guarded([&] { platform_of(window)->m_events->on_window_event(label_of(window), WindowEvent::Kind::Moved); });
    return FALSE;
  }

  static gboolean on_focus(GtkWidget* window, GdkEvent*, gpointer) {
    gtk::guarded([&] { platform_of(window)->m_events->on_window_event(label_of(window), WindowEvent::Kind::Focused); });
    return FALSE;
  }

  const Context* m_context = nullptr;
  PlatformEvents* m_events = nullptr;
  std::thread::id m_main;
  GtkApplication* m_app = nullptr;
  std::unique_ptr<gtk::WebContext> m_web;
  std::unique_ptr<gtk::GlobalKeys> m_keys;
  std::unique_ptr<gtk::SingleInstance> m_instance;
  std::map<std::string, std::unique_ptr<GtkWindowEntry>> m_windows;
  page_host::runtime::GLibScheduler m_scheduler;
  std::unique_ptr<PageStore> m_store;
  std::unique_ptr<gtk::LegacyStorage> m_legacy;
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
