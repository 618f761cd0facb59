#include "shell/page_host/canvas/shadow.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace shell::page_host::canvas {
namespace {

// A Gaussian reaches no visible weight past three standard deviations.
constexpr double k_reach_sigmas = 3;
// Masks larger than this (a blur over a whole large window) are not made.
constexpr double k_max_mask_px = 4096;
// The box sizes of one box blur pass: each value becomes the mean of the window from `before`
// values before it to `after` values after it (outside the mask counts as zero). Division by the
// window's size is a multiplication: exact for sums below 2^24 and windows below 2^16.
struct Pass {
  int before;
  int after;
  int size() const { return before + after + 1; }
  std::uint64_t reciprocal() const { return (std::uint64_t{1} << 40) / static_cast<std::uint64_t>(size()) + 1; }
};

inline unsigned char mean(int sum, int half, std::uint64_t reciprocal) {
  return static_cast<unsigned char>((static_cast<std::uint64_t>(sum + half) * reciprocal) >> 40);
}

// One pass along a row of `count` values.
void row_pass(const unsigned char* in, unsigned char* out, int count, const Pass& p) {
  const std::uint64_t r = p.reciprocal();
  const int half = p.size() / 2;
  int sum = 0;
  for (int i = 0; i < std::min(p.after, count); i++) sum += in[i];
  for (int i = 0; i < count; i++) {
    if (i + p.after < count) sum += in[i + p.after];
    if (i - p.before - 1 >= 0) sum -= in[i - p.before - 1];
    out[i] = mean(sum, half, r);
  }
}

// One pass down the columns [x0, x1) of an image of `rows` rows, all columns at once.
void column_pass(const unsigned char* in, unsigned char* out, int stride, int rows, int x0, int x1, const Pass& p,
                 std::vector<int>& sums) {
  const std::uint64_t r = p.reciprocal();
  const int half = p.size() / 2;
  sums.assign(static_cast<std::size_t>(x1), 0);
  int* sum = sums.data();
  auto row = [&](const unsigned char* image, int y) { return image + static_cast<std::ptrdiff_t>(y) * stride; };
  for (int y = 0; y < std::min(p.after, rows); y++) {
    const unsigned char* line = row(in, y);
    for (int x = x0; x < x1; x++) sum[x] += line[x];
  }
  for (int y = 0; y < rows; y++) {
    if (y + p.after < rows) {
      const unsigned char* line = row(in, y + p.after);
      for (int x = x0; x < x1; x++) sum[x] += line[x];
    }
    if (y - p.before - 1 >= 0) {
      const unsigned char* line = row(in, y - p.before - 1);
      for (int x = x0; x < x1; x++) sum[x] -= line[x];
    }
    unsigned char* target = out + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = x0; x < x1; x++) target[x] = mean(sum[x], half, r);
  }
}

}  // namespace

ShadowMask::~ShadowMask() {
  if (m_cr) cairo_destroy(m_cr);
}

bool ShadowMask::begin(const cairo_matrix_t& user_to_device, const Box& shape, double blur, double dx, double dy,
                       const std::vector<double>& key) {
  if (m_cr) cairo_destroy(m_cr);
  m_cr = nullptr;
  m_current = nullptr;
  if (shape.empty()) return false;
  m_sigma = blur / 2;
  const double reach = std::ceil(k_reach_sigmas * m_sigma) + 1;
  const Box box = shape.moved(dx, dy).grown(reach, reach);
  const double x0 = std::floor(box.x0);
  const double y0 = std::floor(box.y0);
  const double w = std::ceil(box.x1) - x0;
  const double h = std::ceil(box.y1) - y0;
  if (!(w > 0 && h > 0 && w <= k_max_mask_px && h <= k_max_mask_px)) return false;

  const std::uint64_t hash = MaskCache::hash_of(key);
  m_current = m_kept.find(key, hash);
  if (m_current) return true;
  m_current = &m_kept.make(key, hash, static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(w),
                           static_cast<int>(h));
  cairo_matrix_t moved = user_to_device;
  moved.x0 += dx;
  moved.y0 += dy;
  m_cr = draw_on(*m_current, moved);
  // Antialiasing and rounding can reach a pixel past the box the caller gave.
  m_content = shape.moved(dx - x0, dy - y0).grown(1, 1);
  return true;
}

Box ShadowMask::finish(cairo_t* cr, double r, double g, double b, double a, bool clipped) {
  MaskCache::Mask* mask = m_current;
  m_current = nullptr;
  if (!mask) return {};
  if (m_cr) {
    end_drawing(m_cr, *mask);
    blur(*mask, m_content);
    cairo_surface_mark_dirty(mask->surface);
  }
  return paint_mask(cr, *mask, r, g, b, a, clipped);
}

// A Gaussian as three box blurs in each direction, with the box sizes the SVG and canvas
// standards give for a standard deviation: d = ⌊σ·3·√(2π)/4 + ½⌋; three boxes of d when d is odd,
// else two of d (one shifted each way) and one of d + 1. Rows and columns that hold nothing
// before a pass hold nothing after it, so only those the shape reaches are blurred.
void ShadowMask::blur(MaskCache::Mask& mask, const Box& content) {
  const int d = static_cast<int>(std::floor(m_sigma * 3 * std::sqrt(2 * std::numbers::pi) / 4 + 0.5));
  if (d < 2) return;
  const int half = d / 2;
  const Pass passes[3] = {
      {half, d % 2 ? half : half - 1},
      {d % 2 ? half : half - 1, half},
      {half, half},
  };
  const int width = cairo_image_surface_get_width(mask.surface);
  const int height = cairo_image_surface_get_height(mask.surface);
  const int stride = cairo_image_surface_get_stride(mask.surface);
  unsigned char* pixels = mask.pixels.data();

  // Rows: each in place through a line of its own.
  m_scratch.resize(static_cast<std::size_t>(width) * 2);
  unsigned char* a = m_scratch.data();
  unsigned char* b = a + width;
  const int y0 = std::clamp(static_cast<int>(std::floor(content.y0)), 0, height);
  const int y1 = std::clamp(static_cast<int>(std::ceil(content.y1)), y0, height);
  for (int y = y0; y < y1; y++) {
    unsigned char* line = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    row_pass(line, a, width, passes[0]);
    row_pass(a, b, width, passes[1]);
    row_pass(b, line, width, passes[2]);
  }

  // Columns: the ones the row passes spread the shape into, through an image of their own.
  int left = 0, right = 0;
  for (const Pass& p : passes) {
    left += p.after;
    right += p.before;
  }
  const int x0 = std::clamp(static_cast<int>(std::floor(content.x0)) - left, 0, width);
  const int x1 = std::clamp(static_cast<int>(std::ceil(content.x1)) + right, x0, width);
  if (x0 == x1) return;
  m_plane.resize(mask.pixels.size());
  unsigned char* other = m_plane.data();
  column_pass(pixels, other, stride, height, x0, x1, passes[0], m_line);
  column_pass(other, pixels, stride, height, x0, x1, passes[1], m_line);
  column_pass(pixels, other, stride, height, x0, x1, passes[2], m_line);
  for (int y = 0; y < height; y++) {
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(y) * stride + x0;
    std::memcpy(pixels + at, other + at, static_cast<std::size_t>(x1 - x0));
  }
}

}  // namespace shell::page_host::canvas
