/*
 * Collects a frame's damage. begin() sets the surface bounds and empties the list. add() snaps
 * each box outward to whole pixels, clips it to the surface and folds it into any kept rectangle
 * whose union wastes little. take() hands the list over and empties it.
 */
#include "shell/page_host/canvas/damage.h"

#include <algorithm>
#include <cmath>

namespace shell::page_host::canvas {
namespace {

// Rectangles whose union costs at most this many pixels more than the two apart are joined.
constexpr long k_merge_slack_px2 = 32 * 32;

long area(const cairo_rectangle_int_t& r) { return static_cast<long>(r.width) * r.height; }

cairo_rectangle_int_t unite(const cairo_rectangle_int_t& a, const cairo_rectangle_int_t& b) {
  const int x0 = std::min(a.x, b.x);
  const int y0 = std::min(a.y, b.y);
  const int x1 = std::max(a.x + a.width, b.x + b.width);
  const int y1 = std::max(a.y + a.height, b.y + b.height);
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

void Damage::begin(int width, int height) {
  m_width = width;
  m_height = height;
  m_rects.clear();
}

void Damage::add(double x0, double y0, double x1, double y1) {
  // Empty, inverted or NaN boxes fail this test and add nothing.
  if (!(x0 < x1 && y0 < y1)) return;
  const double left = std::max(0.0, std::floor(x0));
  const double top = std::max(0.0, std::floor(y0));
  const double right = std::min(static_cast<double>(m_width), std::ceil(x1));
  const double bottom = std::min(static_cast<double>(m_height), std::ceil(y1));
  if (!(left < right && top < bottom)) return;
  cairo_rectangle_int_t r{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                          static_cast<int>(bottom - top)};
  // Fold into what is kept, again and again while the grown rectangle meets another.
  for (std::size_t i = 0; i < m_rects.size();) {
    const cairo_rectangle_int_t u = unite(m_rects[i], r);
    // Example: 10×10 at (0,0) and 10×10 at (20,0) unite to 300 pixels, within 100 + 100 + 1024, so
    // they merge; the scan restarts because the grown rectangle may now reach others.
    if (area(u) <= area(m_rects[i]) + area(r) + k_merge_slack_px2) {
      r = u;
      m_rects[i] = m_rects.back();
      m_rects.pop_back();
      i = 0;
    } else {
      ++i;
    }
  }
  m_rects.push_back(r);
}

std::vector<cairo_rectangle_int_t> Damage::take() {
  std::vector<cairo_rectangle_int_t> out(m_rects);
  m_rects.clear();
  return out;
}

}  // namespace shell::page_host::canvas
