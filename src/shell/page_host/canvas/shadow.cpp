#include "shell/page_host/canvas/shadow.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace shell::page_host::canvas {
namespace {

// A Gaussian reaches no visible weight past three standard deviations.
constexpr double k_reach_sigmas = 3;
// Masks larger than this (a blur over a whole large window) are not made.
constexpr double k_max_mask_px = 4096;

}  // namespace

ShadowMask::~ShadowMask() {
  if (m_cr) cairo_destroy(m_cr);
  if (m_surface) cairo_surface_destroy(m_surface);
}

cairo_t* ShadowMask::begin(const cairo_matrix_t& user_to_device, const Box& shape, double blur) {
  if (shape.empty()) return nullptr;
  m_sigma = blur / 2;
  const double reach = std::ceil(k_reach_sigmas * m_sigma) + 1;
  const Box box = shape.grown(reach, reach);
  const double x0 = std::floor(box.x0);
  const double y0 = std::floor(box.y0);
  const double w = std::ceil(box.x1) - x0;
  const double h = std::ceil(box.y1) - y0;
  if (!(w > 0 && h > 0 && w <= k_max_mask_px && h <= k_max_mask_px)) return nullptr;
  m_x = static_cast<int>(x0);
  m_y = static_cast<int>(y0);
  m_width = static_cast<int>(w);
  m_height = static_cast<int>(h);
  m_stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, m_width);
  const std::size_t bytes = static_cast<std::size_t>(m_stride) * static_cast<std::size_t>(m_height);
  if (m_pixels.size() < bytes) m_pixels.resize(bytes);
  std::fill_n(m_pixels.begin(), bytes, 0);
  m_surface = cairo_image_surface_create_for_data(m_pixels.data(), CAIRO_FORMAT_A8, m_width, m_height, m_stride);
  m_cr = cairo_create(m_surface);
  cairo_matrix_t m = user_to_device;
  m.x0 -= x0;
  m.y0 -= y0;
  cairo_set_matrix(m_cr, &m);
  return m_cr;
}

Box ShadowMask::finish(cairo_t* cr, double r, double g, double b, double a, double dx, double dy) {
  if (!m_cr) return {};
  cairo_destroy(m_cr);
  m_cr = nullptr;
  cairo_surface_flush(m_surface);
  blur();
  cairo_surface_mark_dirty(m_surface);

  cairo_matrix_t saved;
  cairo_get_matrix(cr, &saved);
  cairo_identity_matrix(cr);
  cairo_set_source_rgba(cr, r, g, b, a);
  cairo_mask_surface(cr, m_surface, m_x + dx, m_y + dy);
  cairo_set_matrix(cr, &saved);
  cairo_surface_destroy(m_surface);
  m_surface = nullptr;
  return Box{static_cast<double>(m_x), static_cast<double>(m_y), static_cast<double>(m_x + m_width),
             static_cast<double>(m_y + m_height)}
      .moved(dx, dy);
}

// One box blur along a line of `count` values `step` apart: each becomes the mean of the window
// from `before` values before it to `after` values after it (outside the line counts as zero).
void ShadowMask::box_pass(unsigned char* line, int count, int step, int before, int after) {
  const int size = before + after + 1;
  m_line.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < count; i++) m_line[static_cast<std::size_t>(i)] = line[static_cast<std::ptrdiff_t>(i) * step];
  int sum = 0;
  for (int i = 0; i < std::min(after, count); i++) sum += m_line[static_cast<std::size_t>(i)];
  for (int i = 0; i < count; i++) {
    if (i + after < count) sum += m_line[static_cast<std::size_t>(i + after)];
    if (i - before - 1 >= 0) sum -= m_line[static_cast<std::size_t>(i - before - 1)];
    line[static_cast<std::ptrdiff_t>(i) * step] = static_cast<unsigned char>((sum + size / 2) / size);
  }
}

// A Gaussian as three box blurs in each direction, with the box sizes the SVG and canvas
// standards give for a standard deviation: d = ⌊σ·3·√(2π)/4 + ½⌋; three boxes of d when d is odd,
// else two of d (one shifted each way) and one of d + 1.
void ShadowMask::blur() {
  const int d = static_cast<int>(std::floor(m_sigma * 3 * std::sqrt(2 * std::numbers::pi) / 4 + 0.5));
  if (d < 2) return;
  const int half = d / 2;
  const int passes[3][2] = {
      {half, d % 2 ? half : half - 1},
      {d % 2 ? half : half - 1, half},
      {d % 2 ? half : half, d % 2 ? half : half},
  };
  for (const auto& p : passes) {
    for (int y = 0; y < m_height; y++) box_pass(m_pixels.data() + static_cast<std::ptrdiff_t>(y) * m_stride, m_width, 1, p[0], p[1]);
  }
  for (const auto& p : passes) {
    for (int x = 0; x < m_width; x++) box_pass(m_pixels.data() + x, m_height, m_stride, p[0], p[1]);
  }
}

}  // namespace shell::page_host::canvas
