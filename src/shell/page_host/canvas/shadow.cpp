#include "shell/page_host/canvas/shadow.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

namespace shell::page_host::canvas {
namespace {

// A Gaussian reaches no visible weight past three standard deviations.
constexpr double k_reach_sigmas = 3;
// Masks larger than this (a blur over a whole large window) are not made.
constexpr double k_max_mask_px = 4096;
// Kept masks: a page casts a few shadows a frame; these bound what is kept for the next one.
constexpr std::size_t k_kept_masks = 16;
constexpr std::size_t k_kept_bytes = 1 << 20;

std::uint64_t hash_of(const std::vector<double>& key) {
  std::uint64_t h = 1469598103934665603ull;
  for (const double v : key) h = (h ^ std::bit_cast<std::uint64_t>(v)) * 1099511628211ull;
  return h;
}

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
  clear();
}

void ShadowMask::clear() {
  for (Mask& mask : m_masks)
    if (mask.surface) cairo_surface_destroy(mask.surface);
  m_masks.clear();
  m_current = nullptr;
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

  const std::uint64_t hash = hash_of(key);
  m_clock++;
  if (Mask* kept = find(key, hash)) {
    kept->used = m_clock;
    m_current = kept;
    return true;
  }
  const int width = static_cast<int>(w);
  const int height = static_cast<int>(h);
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, width);
  const std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
  Mask& mask = make_room(bytes);
  mask.key = key;
  mask.hash = hash;
  mask.used = m_clock;
  mask.x = static_cast<int>(x0);
  mask.y = static_cast<int>(y0);
  mask.pixels.assign(bytes, 0);
  if (mask.surface) cairo_surface_destroy(mask.surface);
  mask.surface = cairo_image_surface_create_for_data(mask.pixels.data(), CAIRO_FORMAT_A8, width, height, stride);
  m_current = &mask;

  m_cr = cairo_create(mask.surface);
  cairo_matrix_t m = user_to_device;
  m.x0 += dx - x0;
  m.y0 += dy - y0;
  cairo_set_matrix(m_cr, &m);
  // Antialiasing and rounding can reach a pixel past the box the caller gave.
  m_content = shape.moved(dx - x0, dy - y0).grown(1, 1);
  return true;
}

ShadowMask::Mask* ShadowMask::find(const std::vector<double>& key, std::uint64_t hash) {
  for (Mask& mask : m_masks)
    if (mask.hash == hash && mask.key == key) return &mask;
  return nullptr;
}

// A mask to draw into: the one used longest ago is taken over (its memory with it) when keeping
// one more would pass the bounds.
ShadowMask::Mask& ShadowMask::make_room(std::size_t bytes) {
  auto kept_bytes = [&] {
    std::size_t total = 0;
    for (const Mask& mask : m_masks) total += mask.pixels.size();
    return total;
  };
  while (!m_masks.empty()) {
    const std::size_t total = kept_bytes();
    if (m_masks.size() < k_kept_masks && total + bytes <= k_kept_bytes) break;
    auto oldest = std::min_element(m_masks.begin(), m_masks.end(),
                                   [](const Mask& a, const Mask& b) { return a.used < b.used; });
    if (m_masks.size() <= k_kept_masks && total - oldest->pixels.size() + bytes <= k_kept_bytes) return *oldest;
    if (oldest->surface) cairo_surface_destroy(oldest->surface);
    *oldest = std::move(m_masks.back());
    m_masks.pop_back();
  }
  return m_masks.emplace_back();
}

Box ShadowMask::finish(cairo_t* cr, double r, double g, double b, double a) {
  Mask* mask = m_current;
  m_current = nullptr;
  if (!mask) return {};
  if (m_cr) {
    cairo_destroy(m_cr);
    m_cr = nullptr;
    cairo_surface_flush(mask->surface);
    blur(*mask, m_content);
    cairo_surface_mark_dirty(mask->surface);
  }
  cairo_matrix_t saved;
  cairo_get_matrix(cr, &saved);
  cairo_identity_matrix(cr);
  cairo_set_source_rgba(cr, r, g, b, a);
  // Whole pixels: painted without resampling.
  cairo_mask_surface(cr, mask->surface, mask->x, mask->y);
  cairo_set_matrix(cr, &saved);
  const int width = cairo_image_surface_get_width(mask->surface);
  const int height = cairo_image_surface_get_height(mask->surface);
  return Box{static_cast<double>(mask->x), static_cast<double>(mask->y), static_cast<double>(mask->x + width),
             static_cast<double>(mask->y + height)};
}

// A Gaussian as three box blurs in each direction, with the box sizes the SVG and canvas
// standards give for a standard deviation: d = ⌊σ·3·√(2π)/4 + ½⌋; three boxes of d when d is odd,
// else two of d (one shifted each way) and one of d + 1. Rows and columns that hold nothing
// before a pass hold nothing after it, so only those the shape reaches are blurred.
void ShadowMask::blur(Mask& mask, const Box& content) {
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
