#pragma once

#include <cairo.h>

#include <cstdint>
#include <vector>

namespace shell::page_host::canvas {

// What a frame really changed: a page repaints what might have changed, and much of it comes out
// as it was. Keeps a copy of the image as the last frame left it and shrinks each damaged
// rectangle to the pixels that differ from it, dropping those where none do, so the window is
// sent, and the compositor redraws, only what changed.
class ChangedPixels {
 public:
  // The parts of `damage` (rectangles inside `image`, ARGB32) where the image differs from the
  // last call's; the whole of `damage` for a new image.
  std::vector<cairo_rectangle_int_t> changed(cairo_surface_t* image, const std::vector<cairo_rectangle_int_t>& damage);
  // Forgets the copy: the next image is new.
  void reset();

 private:
  cairo_rectangle_int_t changed_in(const cairo_rectangle_int_t& r, const unsigned char* pixels, int stride);

  std::vector<std::uint32_t> m_copy;
  cairo_surface_t* m_image = nullptr;  // not owned: only compared
  int m_width = 0;
  int m_height = 0;
};

}  // namespace shell::page_host::canvas
