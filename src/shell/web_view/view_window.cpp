#include "shell/web_view/view_window.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <string>
#include <utility>

#include "shell/gtk/composited_visibility.h"
#include "shell/gtk/guard.h"
#include "shell/gtk/key_flood_guard.h"
#include "shell/page_items_json.h"
#include "shell/web_view/web_process_watch.h"
#include "shell/web_view/work_area_fit.h"

namespace shell::web_view {
namespace {

using gtk::guarded;
using Items = page_host::storage::PageStorage::Items;

// A page that has not loaded by then is shown as far as it got.
constexpr guint kMapWaitMs = 5000;

Items items_of(const gtk::MessageLink::Message& message) {
  auto found = message.find("items");
  return found == message.end() ? Items{} : items_from_json(*found);
}

int int_of(const gtk::MessageLink::Message& message, const char* key, int otherwise) {
  auto found = message.find(key);
  return found != message.end() && found->is_number() ? found->get<int>() : otherwise;
}

bool bool_of(const gtk::MessageLink::Message& message, const char* key) {
  auto found = message.find(key);
  return found != message.end() && found->is_boolean() && found->get<bool>();
}

void fix_size(GtkWidget* window, int width, int height) {
  GdkGeometry size{};
  size.min_width = size.max_width = width;
  size.min_height = size.max_height = height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &size, GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

void set_click_through(GtkWidget* window, bool ignore) {
  if (!ignore) {
    gtk_widget_input_shape_combine_region(window, nullptr);
    return;
  }
  cairo_region_t* empty = cairo_region_create();
  gtk_widget_input_shape_combine_region(window, empty);
  cairo_region_destroy(empty);
}

}  // namespace

ViewWindow::ViewWindow(const Context& context, const WindowConfig& config, const Message& opening, Tell tell)
    : m_context(context), m_config(config), m_tell(std::move(tell)), m_web(context) {
  build_window();
  open_view(opening);
}

ViewWindow::~ViewWindow() {
  if (m_map_wait) g_source_remove(m_map_wait);
  m_bridge.reset();
  if (m_window) {
    g_signal_handlers_disconnect_by_data(m_window, this);
    if (m_view) g_signal_handlers_disconnect_by_data(m_view, this);
    gtk_widget_destroy(m_window);
  }
}

void ViewWindow::build_window() {
  const WindowConfig& config = m_config;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
  m_fixed_width = int(config.width);
  m_wanted_height = int(config.height);
  m_fixed_height = config.resizable ? m_wanted_height : height_in_work_area(window, m_wanted_height);
  gtk_window_set_default_size(GTK_WINDOW(window), m_fixed_width, m_fixed_height);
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
  if (!config.resizable) fix_size(window, m_fixed_width, m_fixed_height);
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
  if (config.focusable) gtk::guard_against_key_floods(window);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus), this);
  gtk_widget_realize(window);
  m_window = window;
}

void ViewWindow::open_view(const Message& opening) {
  if (opening.contains("x") && opening.contains("y")) move_to(int_of(opening, "x", 0), int_of(opening, "y", 0));
  if (opening.contains("width") && opening.contains("height")) {
    resize_to(int_of(opening, "width", 1), int_of(opening, "height", 1));
  }
  if (bool_of(opening, "keep_above")) gtk_window_set_keep_above(GTK_WINDOW(m_window), TRUE);
  if (bool_of(opening, "click_through")) set_click_through(m_window, true);
  if (bool_of(opening, "empty")) {
    // A page given up: the window shows as soon as it is asked to, with nothing in it.
    m_loaded = true;
    return;
  }
  WebKitWebView* view = m_web.create_view([this](const std::string& text) {
    // Only our own pages may speak to the program.
    if (!m_view || !WebContext::is_own_page(m_view)) return;
    page_heard(m_view);
    m_tell({{"t", "message"}, {"text", text}});
  });
  if (m_config.transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  }
  watch_web_process(view, [this] { m_tell({{"t", "terminated"}}); });
  m_store = std::make_unique<LinkedStore>(items_of(opening), m_tell);
  m_bridge = std::make_unique<StorageBridge>(view, *m_store);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_view_load), this);
  gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(view));
  gtk_widget_show(GTK_WIDGET(view));
  m_view = view;
  m_map_wait = g_timeout_add(kMapWaitMs, on_map_wait, this);
  std::string uri = std::string(WebContext::kOrigin) + "/" + m_config.page;
  webkit_web_view_load_uri(view, uri.c_str());
}

bool ViewWindow::handle(const Message& message) {
  std::string kind = message.value("t", "");
  if (!m_view && (kind == "eval" || kind == "reload" || kind == "store")) {
    // No page runs in an empty window: a script is over before it began.
    if (kind == "eval" && message.contains("id")) m_tell({{"t", "evaluated"}, {"id", message["id"]}});
    return true;
  }
  if (kind == "show") {
    m_shown = true;
    if (m_loaded) map_window();
  } else if (kind == "focus") {
    focus();
  } else if (kind == "unminimize") {
    gtk_window_deiconify(GTK_WINDOW(m_window));
  } else if (kind == "eval") {
    std::string script = message.value("script", "");
    if (!message.contains("id")) {
      webkit_web_view_evaluate_javascript(m_view, script.data(), gssize(script.size()), nullptr, nullptr, nullptr,
                                          nullptr, nullptr);
    } else {
      Message done = {{"t", "evaluated"}, {"id", message["id"]}};
      evaluate_then(m_view, script, [tell = m_tell, done] { tell(done); });
    }
  } else if (kind == "reload") {
    webkit_web_view_reload(m_view);
  } else if (kind == "store") {
    m_store->replace(items_of(message));
    m_bridge->store_changed();
  } else if (kind == "move") {
    move_to(int_of(message, "x", 0), int_of(message, "y", 0));
  } else if (kind == "resize") {
    resize_to(int_of(message, "width", 1), int_of(message, "height", 1));
  } else if (kind == "keep_above") {
    gtk_window_set_keep_above(GTK_WINDOW(m_window), bool_of(message, "on"));
  } else if (kind == "click_through") {
    set_click_through(m_window, bool_of(message, "on"));
  } else {
    return false;
  }
  return true;
}

// Positions and sizes come in device pixels, as the program speaks of them.
void ViewWindow::move_to(int x, int y) {
  int scale = gtk_widget_get_scale_factor(m_window);
  gtk_window_move(GTK_WINDOW(m_window), x / scale, y / scale);
}

void ViewWindow::resize_to(int width, int height) {
  int scale = gtk_widget_get_scale_factor(m_window);
  int w = std::max(1, width / scale), h = std::max(1, height / scale);
  if (!m_config.resizable) {
    m_fixed_width = w;
    m_wanted_height = h;
    h = m_fixed_height = height_in_work_area(m_window, h);
    fix_size(m_window, w, h);
  }
  gtk_window_resize(GTK_WINDOW(m_window), w, h);
}

// Once the window is on the screen its frame and monitor are known: a fixed size that does not
// fit there is made to, and its page scrolls.
void ViewWindow::fit_to_work_area() {
  if (m_config.resizable || !gtk_widget_get_mapped(m_window)) return;
  int h = height_in_work_area(m_window, m_wanted_height);
  // Placed once, and again when the height changes: a window the user moves stays where it is put.
  bool place = !std::exchange(m_fitted, true);
  if (h != m_fixed_height) {
    m_fixed_height = h;
    fix_size(m_window, m_fixed_width, h);
    gtk_window_resize(GTK_WINDOW(m_window), m_fixed_width, h);
    place = true;
  }
  if (place && h < m_wanted_height) keep_in_work_area(m_window, h);
}

void ViewWindow::focus() {
  if (!gtk_widget_get_mapped(m_window)) {
    m_focus_wanted = true;  // once mapped
    return;
  }
  // A request from the program comes with no event; window managers that check the time refuse
  // a request without one.
  guint32 time = gtk_get_current_event_time();
  GdkWindow* gdk_window = gtk_widget_get_window(m_window);
  if (time == GDK_CURRENT_TIME && gdk_window && GDK_IS_X11_WINDOW(gdk_window)) time = gdk_x11_get_server_time(gdk_window);
  gtk_window_present_with_time(GTK_WINDOW(m_window), time);
}

void ViewWindow::map_window() {
  if (!m_shown) return;
  if (auto* composited = gtk::CompositedVisibility::of(m_window)) {
    composited->show();
    return;
  }
  // Already on the screen: its page loaded again after its process ended.
  if (gtk_widget_get_mapped(m_window)) return;
  gtk_widget_show(m_window);
  if (m_config.focus) gtk_window_present(GTK_WINDOW(m_window));
  if (m_focus_wanted) {
    m_focus_wanted = false;
    focus();
  }
}

void ViewWindow::report_geometry() {
  int x = 0, y = 0, w = 0, h = 0, scale = gtk_widget_get_scale_factor(m_window);
  gtk_window_get_position(GTK_WINDOW(m_window), &x, &y);
  gtk_window_get_size(GTK_WINDOW(m_window), &w, &h);
  m_tell({{"t", "moved"}, {"x", x * scale}, {"y", y * scale}, {"width", w * scale}, {"height", h * scale}});
}

void ViewWindow::on_view_load(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  guarded([&] {
    auto* self = static_cast<ViewWindow*>(data);
    if (self->m_map_wait) g_source_remove(self->m_map_wait);
    self->m_map_wait = 0;
    self->m_loaded = true;
    self->map_window();
  });
}

gboolean ViewWindow::on_map_wait(gpointer data) {
  guarded([&] {
    auto* self = static_cast<ViewWindow*>(data);
    self->m_map_wait = 0;
    self->m_loaded = true;
    self->map_window();
  });
  return G_SOURCE_REMOVE;
}

// The program decides whether the window closes; until it says so the window stays.
gboolean ViewWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  guarded([&] { static_cast<ViewWindow*>(data)->m_tell({{"t", "close_requested"}}); });
  return TRUE;
}

gboolean ViewWindow::on_configure(GtkWidget*, GdkEvent*, gpointer data) {
  guarded([&] {
    auto* self = static_cast<ViewWindow*>(data);
    self->fit_to_work_area();
    self->report_geometry();
  });
  return FALSE;
}

gboolean ViewWindow::on_focus(GtkWidget*, GdkEvent*, gpointer data) {
  guarded([&] { static_cast<ViewWindow*>(data)->m_tell({{"t", "focused"}}); });
  return FALSE;
}

}  // namespace shell::web_view
