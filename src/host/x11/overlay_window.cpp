#include "host/x11/overlay_window.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "host/x11/overlay_stacking.h"
#include "shell/gtk/guard.h"

namespace host::x11 {
namespace {

constexpr std::int64_t kUnknownRefreshIntervalUs = 1'000'000 / 60;

// Main thread only, as the windows are.
std::unordered_set<const void*>& live_windows() {
  static std::unordered_set<const void*> windows;
  return windows;
}

Atom atom(Display* display, const char* name) { return XInternAtom(display, name, False); }

void set_cardinal(Display* display, Window window, const char* name, long value) {
  XChangeProperty(display, window, atom(display, name), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&value), 1);
}

void set_utf8(Display* display, Window window, const char* name, const std::string& text) {
  XChangeProperty(display, window, atom(display, name), atom(display, "UTF8_STRING"), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
}

// What a window manager and a compositing manager read of it. Override-redirect
// keeps window managers away; the rest is for compositing managers, which
// draw shadows and fades on unmanaged windows of some types: a dragged
// picture gets none in their defaults, and the explicit marks cover
// configurations that would still give it one.
void describe(Display* display, Window window, const std::string& title) {
  XStoreName(display, window, title.c_str());
  set_utf8(display, window, "_NET_WM_NAME", title);
  std::string name = g_get_prgname() ? g_get_prgname() : "glimra";
  std::string klass = gdk_get_program_class() ? gdk_get_program_class() : "Glimra";
  XClassHint class_hint{name.data(), klass.data()};
  XSetClassHint(display, window, &class_hint);
  XWMHints hints{};
  hints.flags = InputHint;
  hints.input = False;
  XSetWMHints(display, window, &hints);
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0) {
    XChangeProperty(display, window, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<unsigned char*>(host), int(std::strlen(host)));
  }
  set_cardinal(display, window, "_NET_WM_PID", long(getpid()));
  Atom type = atom(display, "_NET_WM_WINDOW_TYPE_DND");
  XChangeProperty(display, window, atom(display, "_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&type), 1);
  set_cardinal(display, window, "_COMPTON_SHADOW", 0);
  set_cardinal(display, window, "_KDE_NET_WM_SKIP_CLOSE_ANIMATION", 1);
}

bool intersect(cairo_rectangle_int_t& r, int width, int height) {
  int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
  int x1 = std::min(r.x + r.width, width), y1 = std::min(r.y + r.height, height);
  if (x1 <= x0 || y1 <= y0) return false;
  r = {x0, y0, x1 - x0, y1 - y0};
  return true;
}

}  // namespace

shell::Result<std::unique_ptr<OverlayWindow>> OverlayWindow::create(const std::string& title) {
  GdkDisplay* gdk_display = gdk_display_get_default();
  if (!gdk_display || !GDK_IS_X11_DISPLAY(gdk_display)) return shell::error("the overlay needs an X11 display");
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display);
  int screen = DefaultScreen(display);
  XVisualInfo info{};
  if (!XMatchVisualInfo(display, screen, 32, TrueColor, &info)) {
    return shell::error("the X server has no 32-bit TrueColor visual for a transparent window");
  }
  int shape_event = 0, shape_error = 0;
  if (!XShapeQueryExtension(display, &shape_event, &shape_error)) {
    return shell::error("the X server has no SHAPE extension for a click-through window");
  }
  Window root = RootWindow(display, screen);
  Colormap colormap = XCreateColormap(display, root, info.visual, AllocNone);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.colormap = colormap;
  attributes.border_pixel = 0;
  attributes.background_pixel = 0;  // transparent until the first present
  // Its exposures only: nothing here listens to the window's own moves, 60 a second while the pointer
  // moves, which would each wake the main loop.
  attributes.event_mask = ExposureMask;
  Window window = XCreateWindow(display, root, 0, 0, 1, 1, 0, 32, InputOutput, info.visual,
                                CWOverrideRedirect | CWColormap | CWBorderPixel | CWBackPixel | CWEventMask,
                                &attributes);
  if (!window) {
    XFreeColormap(display, colormap);
    return shell::error("the overlay's X window could not be created");
  }
  describe(display, window, title);
  std::unique_ptr<OverlayWindow> made(new OverlayWindow(display, window, colormap, info.visual));
  made->set_click_through(true);
  XFlush(display);
  return made;
}

OverlayWindow::OverlayWindow(Display* display, Window window, Colormap colormap, Visual* visual)
    : m_display(display),
      m_window(window),
      m_colormap(colormap),
      m_presenter(display, window, visual),
      m_visibility([this](bool mapped) { set_mapped(mapped); }, [this] { return composited(); }) {
  live_windows().insert(this);
  gdk_window_add_filter(nullptr, on_event, this);
  m_composited_handler =
      g_signal_connect(gdk_screen_get_default(), "composited-changed", G_CALLBACK(on_composited_changed), this);
}

OverlayWindow::~OverlayWindow() {
  live_windows().erase(this);
  OverlayStacking::instance().release(this);
  g_signal_handler_disconnect(gdk_screen_get_default(), m_composited_handler);
  gdk_window_remove_filter(nullptr, on_event, this);
  if (m_last_image) cairo_surface_destroy(m_last_image);
  XDestroyWindow(m_display, m_window);
  XFreeColormap(m_display, m_colormap);
  XFlush(m_display);
}

OverlayWindow* OverlayWindow::from_handle(const void* handle) {
  if (!handle || !live_windows().count(handle)) return nullptr;
  return static_cast<OverlayWindow*>(const_cast<void*>(handle));
}

bool OverlayWindow::composited() const { return gdk_screen_is_composited(gdk_screen_get_default()) != FALSE; }

void OverlayWindow::set_mapped(bool mapped) {
  if (mapped == m_mapped) return;
  m_mapped = mapped;
  if (mapped) {
    m_whole_pending = true;
    XMapWindow(m_display, m_window);
  } else {
    XUnmapWindow(m_display, m_window);
  }
  XFlush(m_display);
}

void OverlayWindow::move(int x, int y) {
  if (x == m_position.x && y == m_position.y) return;
  configure({x, y}, m_size);
  XFlush(m_display);
}

void OverlayWindow::resize(int width, int height) {
  if (!configure(m_position, {width, height})) return;
  XFlush(m_display);
}

bool OverlayWindow::configure(WindowPoint at, WindowSize size) {
  size.width = std::max(size.width, 1);
  size.height = std::max(size.height, 1);
  bool moved = at.x != m_position.x || at.y != m_position.y;
  bool resized = size.width != m_size.width || size.height != m_size.height;
  m_position = at;
  m_size = size;
  if (resized) m_whole_pending = true;  // the server dropped the window's pixels
  if (moved && resized) {
    XMoveResizeWindow(m_display, m_window, at.x, at.y, unsigned(size.width), unsigned(size.height));
  } else if (moved) {
    XMoveWindow(m_display, m_window, at.x, at.y);
  } else if (resized) {
    XResizeWindow(m_display, m_window, unsigned(size.width), unsigned(size.height));
  }
  return resized;
}

void OverlayWindow::present(cairo_surface_t* image, const std::vector<cairo_rectangle_int_t>& damage) {
  put(image, damage);
  XFlush(m_display);
}

void OverlayWindow::present_at(WindowPoint at, WindowSize size, cairo_surface_t* image,
                               const std::vector<cairo_rectangle_int_t>& damage) {
  if (at.x == m_position.x && at.y == m_position.y && size.width == m_size.width && size.height == m_size.height) {
    present(image, damage);
    return;
  }
  // The grab holds every other client's requests, the compositing manager's paint among them,
  // until the window has its new place and the pixels drawn for it.
  XGrabServer(m_display);
  configure(at, size);
  put(image, damage);
  XUngrabServer(m_display);
  XFlush(m_display);
}

void OverlayWindow::put(cairo_surface_t* image, const std::vector<cairo_rectangle_int_t>& damage) {
  if (!image || cairo_surface_get_type(image) != CAIRO_SURFACE_TYPE_IMAGE) return;
  if (image != m_last_image) {
    if (m_last_image) cairo_surface_destroy(m_last_image);
    m_last_image = cairo_surface_reference(image);
  }
  // An unmapped window keeps no contents: the map puts the whole image.
  if (!m_mapped) return;
  // Put into a window of another size, the image's pixels would stand at the wrong place and,
  // as no later damage covers them, stay there.
  if (cairo_image_surface_get_width(image) != m_size.width || cairo_image_surface_get_height(image) != m_size.height) {
    return;
  }
  std::vector<cairo_rectangle_int_t> rects;
  if (m_whole_pending) {
    rects.push_back({0, 0, m_size.width, m_size.height});
  } else {
    rects = damage;
  }
  rects.erase(std::remove_if(rects.begin(), rects.end(),
                             [&](cairo_rectangle_int_t& r) { return !intersect(r, m_size.width, m_size.height); }),
              rects.end());
  if (rects.empty()) return;
  m_whole_pending = false;
  m_presenter.put(image, rects);
}

void OverlayWindow::present_whole() {
  m_whole_pending = true;
  if (m_last_image) present(m_last_image, {});
}

// The window's input shape is ours alone: asked for again each time the level is applied, an
// unchanged one is not sent again.
void OverlayWindow::set_click_through(bool through) {
  if (m_click_through == through) return;
  m_click_through = through;
  if (through) {
    XShapeCombineRectangles(m_display, m_window, ShapeInput, 0, 0, nullptr, 0, ShapeSet, YXBanded);
  } else {
    XShapeCombineMask(m_display, m_window, ShapeInput, 0, 0, None, ShapeSet);
  }
  XFlush(m_display);
}

GdkMonitor* OverlayWindow::monitor() const {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  if (!primary) primary = gdk_display_get_monitor(display, 0);
  // GDK's monitor geometry is in its own (scaled) pixels; X11 scales the
  // whole screen by one factor.
  int scale = primary ? std::max(gdk_monitor_get_scale_factor(primary), 1) : 1;
  GdkMonitor* at = gdk_display_get_monitor_at_point(display, (m_position.x + m_size.width / 2) / scale,
                                                    (m_position.y + m_size.height / 2) / scale);
  return at ? at : primary;
}

int OverlayWindow::scale_factor() const {
  GdkMonitor* at = monitor();
  return at ? std::max(gdk_monitor_get_scale_factor(at), 1) : 1;
}

std::int64_t OverlayWindow::refresh_interval_us() const {
  GdkMonitor* at = monitor();
  int millihertz = at ? gdk_monitor_get_refresh_rate(at) : 0;  // RandR's mode rate; 0 when unknown
  if (millihertz <= 0) return kUnknownRefreshIntervalUs;
  return std::int64_t(1'000'000'000) / millihertz;
}

GdkFilterReturn OverlayWindow::on_event(GdkXEvent* xevent, GdkEvent*, gpointer self) {
  auto* window = static_cast<OverlayWindow*>(self);
  const XEvent& event = *static_cast<XEvent*>(xevent);
  if (event.xany.window != window->m_window) return GDK_FILTER_CONTINUE;
  shell::gtk::guarded([&] {
    // A map exposes the window too.
    if (event.type == Expose && event.xexpose.count == 0) {
      window->present_whole();
      if (window->m_on_exposed) window->m_on_exposed();
    }
  });
  // Nobody else knows this window.
  return GDK_FILTER_REMOVE;
}

void OverlayWindow::on_composited_changed(GdkScreen*, gpointer self) {
  shell::gtk::guarded([&] { static_cast<OverlayWindow*>(self)->m_visibility.screen_changed(); });
}

}  // namespace host::x11
