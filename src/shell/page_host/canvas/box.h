#pragma once

#include <algorithm>
#include <cmath>

namespace shell::page_host::canvas {

// An axis-aligned box in device pixels; empty while x0 >= x1 or y0 >= y1.
struct Box {
  double x0 = 0;
  double y0 = 0;
  double x1 = 0;
  double y1 = 0;

  bool empty() const { return !(x0 < x1 && y0 < y1); }
  Box grown(double dx, double dy) const { return {x0 - dx, y0 - dy, x1 + dx, y1 + dy}; }
  Box moved(double dx, double dy) const { return {x0 + dx, y0 + dy, x1 + dx, y1 + dy}; }
  Box meet(const Box& o) const {
    return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
  }
};

}  // namespace shell::page_host::canvas
