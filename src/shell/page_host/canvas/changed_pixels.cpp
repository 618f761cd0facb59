/*
 * Keeps a copy of the last ARGB32 image and trims each damage rectangle to the bounding box of the
 * pixels that differ, updating the copy as it goes. changed treats a different surface, a
 * different size or the state after reset as a new image and reports all of its damage; otherwise
 * changed_in compares each rectangle.
 */
#include "shell/page_host/canvas/changed_pixels.h"

#include <algorithm>
#include <cstring>

namespace shell::page_host::canvas {

void ChangedPixels::reset() {
  m_image = nullptr;
  m_copy = {};
}

std::vector<cairo_rectangle_int_t> ChangedPixels::changed(cairo_surface_t* image,
                                                          const std::vector<cairo_rectangle_int_t>& damage) {
  cairo_surface_flush(image);
  const unsigned char* pixels = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  const int width = cairo_image_surface_get_width(image);
  const int height = cairo_image_surface_get_height(image);
  // Without readable pixels in this format nothing can be compared, so the damage passes through
  // unchanged and the copy is left as it was.
  if (!pixels || cairo_image_surface_get_format(image) != CAIRO_FORMAT_ARGB32) return damage;
  if (image != m_image || width != m_width || height != m_height) {
    m_image = image;
    m_width = width;
    m_height = height;
    // Its own size: a window that was large once does not keep a large copy.
    m_copy = std::vector<std::uint32_t>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; y++)
      std::memcpy(&m_copy[static_cast<std::size_t>(y) * width], pixels + static_cast<std::ptrdiff_t>(y) * stride,
                  static_cast<std::size_t>(width) * 4);
    return damage;
  }
  std::vector<cairo_rectangle_int_t> out;
  for (const cairo_rectangle_int_t& r : damage) {
    const cairo_rectangle_int_t c = changed_in(r, pixels, stride);
    if (c.width > 0 && c.height > 0) out.push_back(c);
  }
  return out;
}

// The box of the pixels of `r` that differ from the copy, which takes them on.
cairo_rectangle_int_t ChangedPixels::changed_in(const cairo_rectangle_int_t& r, const unsigned char* pixels,
                                                int stride) {
  const int x0 = std::clamp(r.x, 0, m_width), x1 = std::clamp(r.x + r.width, x0, m_width);
  const int y0 = std::clamp(r.y, 0, m_height), y1 = std::clamp(r.y + r.height, y0, m_height);
  int left = x1, right = x0, top = y1, bottom = y0;
  for (int y = y0; y < y1; y++) {
    const auto* now = reinterpret_cast<const std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * stride);
    std::uint32_t* was = &m_copy[static_cast<std::size_t>(y) * m_width];
    const std::size_t bytes = static_cast<std::size_t>(x1 - x0) * 4;
    // A row that is equal across the whole span is skipped; otherwise both scans below stop inside
    // [x0, x1), because at least one pixel there differs.
    if (std::memcmp(now + x0, was + x0, bytes) == 0) continue;
    int first = x0;
    while (now[first] == was[first]) first++;
    int last = x1 - 1;
    while (now[last] == was[last]) last--;
    left = std::min(left, first);
    right = std::max(right, last + 1);
    top = std::min(top, y);
    // Rows run upward in y, so the last changed row seen sets the bottom edge.
    bottom = y + 1;
    // Only the changed span of the row is copied; the rest already matches.
    std::memcpy(was + first, now + first, static_cast<std::size_t>(last + 1 - first) * 4);
  }
  // If no row differed, left is still x1 and right is x0, so an all-zero rectangle comes back and
  // the caller drops it.
  if (left >= right) return {0, 0, 0, 0};
  return {left, top, right - left, bottom - top};
}

}  // namespace shell::page_host::canvas
