#pragma once

#include <cairo.h>

#include <vector>

namespace shell::page_host::canvas {

// The device-pixel rectangles a frame touched, in whole pixels, clipped to the surface.
// Rectangles that overlap or lie close are joined, so the window is updated in a few pieces.
class Damage {
 public:
  void begin(int width, int height);
  // A box in device coordinates, widened to the pixels it reaches.
  void add(double x0, double y0, double x1, double y1);
  std::vector<cairo_rectangle_int_t> take();

 private:
  int m_width = 0;
  int m_height = 0;
  std::vector<cairo_rectangle_int_t> m_rects;
};

}  // namespace shell::page_host::canvas
