#pragma once

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "shell/page_host/canvas/intern_table.h"
#include "shell/page_host/canvas/opcodes.h"
#include "shell/page_host/canvas/replayer.h"

namespace canvas_test {

using shell::page_host::canvas::Op;

// A command stream built the way the script writes it.
struct Stream {
  std::vector<double> ops;
  Stream& op(Op code, std::initializer_list<double> args = {}) {
    ops.push_back(static_cast<double>(code));
    ops.insert(ops.end(), args);
    return *this;
  }
  Stream& fill_rect(double x, double y, double w, double h) { return op(Op::FillRect, {x, y, w, h}); }
  Stream& color(double r, double g, double b, double a = 1) { return op(Op::FillColor, {r, g, b, a}); }
};

// Premultiplied ARGB of one pixel, as the window receives it.
struct Pixel {
  int a, r, g, b;
};

// A transparent canvas of w × h device pixels and its replayer.
class Canvas {
 public:
  Canvas(int w = 64, int h = 64) {
    m_image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    m_cr = cairo_create(m_image);
  }
  ~Canvas() {
    cairo_destroy(m_cr);
    cairo_surface_destroy(m_image);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  std::vector<cairo_rectangle_int_t> replay(const Stream& s) { return replay(s.ops.data(), s.ops.size()); }
  std::vector<cairo_rectangle_int_t> replay(const double* ops, std::size_t count) {
    return replayer.replay(m_cr, ops, count, strings);
  }

  Pixel at(int x, int y) {
    cairo_surface_flush(m_image);
    const unsigned char* row = cairo_image_surface_get_data(m_image) + y * cairo_image_surface_get_stride(m_image);
    const std::uint32_t v = reinterpret_cast<const std::uint32_t*>(row)[x];
    return {static_cast<int>(v >> 24), static_cast<int>((v >> 16) & 255), static_cast<int>((v >> 8) & 255),
            static_cast<int>(v & 255)};
  }
  int alpha(int x, int y) { return at(x, y).a; }

  // The box of every pixel that is not transparent, as {x0, y0, x1, y1}; all -1 when there is none.
  std::vector<int> painted_box() {
    std::vector<int> box{-1, -1, -1, -1};
    const int w = cairo_image_surface_get_width(m_image);
    const int h = cairo_image_surface_get_height(m_image);
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) {
        if (alpha(x, y) == 0) continue;
        if (box[0] < 0 || x < box[0]) box[0] = x;
        if (box[1] < 0 || y < box[1]) box[1] = y;
        box[2] = std::max(box[2], x + 1);
        box[3] = std::max(box[3], y + 1);
      }
    }
    return box;
  }

  shell::page_host::canvas::InternTable strings;
  shell::page_host::canvas::Replayer replayer;

 private:
  cairo_surface_t* m_image;
  cairo_t* m_cr;
};

}  // namespace canvas_test
