#include "shell/page_host/canvas/shadow.h"

#include <algorithm>
#include <cmath>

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

// Separable Gaussian: rows into the float buffer, then columns back into the mask.
void ShadowMask::blur() {
  if (m_sigma <= 0) return;
  const int radius = static_cast<int>(std::ceil(k_reach_sigmas * m_sigma));
  m_kernel.resize(static_cast<std::size_t>(2 * radius + 1));
  double sum = 0;
  for (int i = -radius; i <= radius; i++) {
    const double v = std::exp(-(i * i) / (2 * m_sigma * m_sigma));
    m_kernel[static_cast<std::size_t>(i + radius)] = static_cast<float>(v);
    sum += v;
  }
  for (float& k : m_kernel) k = static_cast<float>(k / sum);

  const int w = m_width;
  const int h = m_height;
  m_work.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  const float* kernel = m_kernel.data();
  for (int y = 0; y < h; y++) {
    const unsigned char* row = m_pixels.data() + static_cast<std::ptrdiff_t>(y) * m_stride;
    float* out = m_work.data() + static_cast<std::ptrdiff_t>(y) * w;
    for (int x = 0; x < w; x++) {
      const int lo = std::max(0, x - radius);
      const int hi = std::min(w - 1, x + radius);
      float acc = 0;
      for (int i = lo; i <= hi; i++) acc += kernel[i - x + radius] * row[i];
      out[x] = acc;
    }
  }
  for (int x = 0; x < w; x++) {
    for (int y = 0; y < h; y++) {
      const int lo = std::max(0, y - radius);
      const int hi = std::min(h - 1, y + radius);
      float acc = 0;
      for (int i = lo; i <= hi; i++) acc += kernel[i - y + radius] * m_work[static_cast<std::size_t>(i) * w + x];
      m_pixels[static_cast<std::size_t>(y) * m_stride + x] =
          static_cast<unsigned char>(std::clamp(std::lround(acc), 0L, 255L));
    }
  }
}

}  // namespace shell::page_host::canvas
