#pragma once

// The overlay's own window: a plain 32-bit ARGB X window that a page host
// paints into, on GDK's X connection (main thread only). It is unmanaged
// (override-redirect), click-through (an empty input shape), never focused,
// typed as a picture that follows the pointer (_NET_WM_WINDOW_TYPE_DND) and
// marked so that compositing managers draw it without shadow, border or fade.
// It is mapped only while the screen is composited, since X would fill its
// transparent parts black otherwise.
#include <X11/Xlib.h>
#include <cairo.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/x11/image_presenter.h"
#include "shell/map_while_composited.h"
#include "shell/result.h"

namespace host::x11 {

struct WindowPoint {
  int x = 0;
  int y = 0;
};
struct WindowSize {
  int width = 0;
  int height = 0;
};

class OverlayWindow {
 public:
  // Created unmapped, 1 × 1 at the origin.
  static shell::Result<std::unique_ptr<OverlayWindow>> create(const std::string& title);
  ~OverlayWindow();
  OverlayWindow(const OverlayWindow&) = delete;
  OverlayWindow& operator=(const OverlayWindow&) = delete;

  // The window behind a native handle the shell handed out, or null when the
  // handle is anything else (a GtkWindow, a window already destroyed).
  static OverlayWindow* from_handle(const void* handle);

  // Shown while a compositing manager runs; see shell/map_while_composited.h.
  void show() { m_visibility.show(); }
  void hide() { m_visibility.hide(); }
  bool visible() const { return m_mapped; }
  bool composited() const;

  // Physical (device) pixels.
  void move(int x, int y);
  void resize(int width, int height);
  WindowPoint position() const { return m_position; }
  WindowSize size() const { return m_size; }

  // Puts the damaged rectangles of `image` (ARGB32, premultiplied, the
  // window's size) on the window; the whole of it after a map or a resize.
  // The image is kept, so an expose repaints from it. An image of another
  // size was drawn for another window: it is not put, and the next one that
  // fits is put whole.
  void present(cairo_surface_t* image, const std::vector<cairo_rectangle_int_t>& damage);
  // Moves and resizes the window and puts `image`, drawn for that place and
  // size, under one server grab: a compositing manager composes either the
  // old place with the old pixels or the new with the new, never a mix.
  void present_at(WindowPoint at, WindowSize size, cairo_surface_t* image,
                  const std::vector<cairo_rectangle_int_t>& damage);

  // An empty input shape lets every click through to the windows below.
  void set_click_through(bool through);

  // Called after the window was exposed and repainted from the last image.
  void set_on_exposed(std::function<void()> callback) { m_on_exposed = std::move(callback); }

  // GDK's monitor scale and the refresh interval of the monitor the window's
  // centre is on (60 Hz when unknown).
  int scale_factor() const;
  std::int64_t refresh_interval_us() const;

  Window xid() const { return m_window; }
  Display* display() const { return m_display; }

 private:
  OverlayWindow(Display* display, Window window, Colormap colormap, Visual* visual);
  void set_mapped(bool mapped);
  void present_whole();
  // Sends the move or resize without flushing it; true when the size changed.
  bool configure(WindowPoint at, WindowSize size);
  void put(cairo_surface_t* image, const std::vector<cairo_rectangle_int_t>& damage);
  GdkMonitor* monitor() const;
  static GdkFilterReturn on_event(GdkXEvent* xevent, GdkEvent*, gpointer self);
  static void on_composited_changed(GdkScreen*, gpointer self);

  Display* m_display;
  Window m_window;
  Colormap m_colormap;
  ImagePresenter m_presenter;
  shell::MapWhileComposited m_visibility;
  bool m_mapped = false;
  std::optional<bool> m_click_through;  // the input shape last set
  bool m_whole_pending = true;  // the server's copy is stale: the next present puts everything
  WindowPoint m_position;
  WindowSize m_size{1, 1};
  cairo_surface_t* m_last_image = nullptr;
  gulong m_composited_handler = 0;
  std::function<void()> m_on_exposed;
};

}  // namespace host::x11
