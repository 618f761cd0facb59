#pragma once

#include <cairo.h>

#include <vector>

#include "shell/page_host/canvas/box.h"

namespace shell::page_host::canvas {

// A canvas shadow: the shape drawn alone into an alpha mask, blurred like a Gaussian of standard
// deviation blur / 2, then painted in the shadow colour at an offset in device pixels, which the
// transform does not change. The mask's memory is kept from one shadow to the next.
class ShadowMask {
 public:
  ShadowMask() = default;
  ~ShadowMask();
  ShadowMask(const ShadowMask&) = delete;
  ShadowMask& operator=(const ShadowMask&) = delete;

  // A context that draws into a mask around the shape's device box, with `user_to_device` as its
  // transform; nullptr when the box is empty. Draw the shape in opaque black times its own alpha.
  cairo_t* begin(const cairo_matrix_t& user_to_device, const Box& shape, double blur);
  // Blurs the mask and paints it on `cr` in (r, g, b, a) moved by (dx, dy); returns the box painted.
  Box finish(cairo_t* cr, double r, double g, double b, double a, double dx, double dy);

 private:
  void blur();
  void box_pass(unsigned char* line, int count, int step, int before, int after);

  std::vector<unsigned char> m_pixels;
  std::vector<int> m_line;
  double m_sigma = 0;
  int m_x = 0;
  int m_y = 0;
  int m_width = 0;
  int m_height = 0;
  int m_stride = 0;
  cairo_surface_t* m_surface = nullptr;
  cairo_t* m_cr = nullptr;
};

}  // namespace shell::page_host::canvas
