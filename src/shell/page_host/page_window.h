#pragma once

#include <cairo.h>

#include <cstdint>
#include <vector>

#include "shell/types.h"

namespace shell::page_host {

// The window a hosted page is shown in, in physical pixels: a plain X window
// in the program, a record in tests.
class PageWindow {
 public:
  virtual ~PageWindow() = default;
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual bool visible() const = 0;
  virtual void move(int x, int y) = 0;
  virtual void resize(int width, int height) = 0;
  virtual PhysicalPosition position() const = 0;
  virtual PhysicalSize size() const = 0;
  // Physical pixels per logical pixel of the monitor the window is on.
  virtual double scale_factor() const = 0;
  virtual int64_t refresh_interval_us() const = 0;
  // Puts the damaged parts of image (the window's size, ARGB32 premultiplied) on the window.
  virtual void present(cairo_surface_t* image, const std::vector<cairo_rectangle_int_t>& damage) = 0;
  // Moves and resizes the window and puts the damaged parts of image, drawn for that place and
  // size, in one go: the screen never shows the new place with the old pixels.
  virtual void present_at(PhysicalPosition at, PhysicalSize size, cairo_surface_t* image,
                          const std::vector<cairo_rectangle_int_t>& damage) = 0;
  // What the shell hands out as the window's native handle.
  virtual void* native_handle() = 0;
};

}  // namespace shell::page_host
