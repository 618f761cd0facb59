/*
 * Keeps A8 masks in a vector searched linearly, each surface wrapping its own pixel buffer. find()
 * and make() stamp uses from a counting clock, and make_room() recycles or evicts by that stamp.
 * The free functions draw into a mask with its device offset removed and composite it, directly
 * through pixman when the target allows.
 */
#include "shell/page_host/canvas/mask_cache.h"

#include <algorithm>
#include <bit>

#include <pixman.h>

namespace shell::page_host::canvas {

MaskCache::~MaskCache() {
  for (Mask& mask : m_masks)
    if (mask.surface) cairo_surface_destroy(mask.surface);
}

std::uint64_t MaskCache::hash_of(const std::vector<double>& key) {
  std::uint64_t h = 1469598103934665603ull;
  // Each double's bit pattern is folded in; since different keys can share a hash, find() compares
  // the whole key as well.
  for (const double v : key) h = (h ^ std::bit_cast<std::uint64_t>(v)) * 1099511628211ull;
  return h;
}

MaskCache::Mask* MaskCache::find(const std::vector<double>& key, std::uint64_t hash) {
  for (Mask& mask : m_masks) {
    if (mask.hash == hash && mask.key == key) {
      mask.used = ++m_clock;
      return &mask;
    }
  }
  return nullptr;
}

MaskCache::Mask& MaskCache::make(const std::vector<double>& key, std::uint64_t hash, int x, int y, int w, int h) {
  // Rows of an A8 surface are padded by cairo, e.g. w = 5 gives stride 8, so the byte count
  // includes padding.
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, w);
  const std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(h);
  Mask& mask = make_room(bytes);
  mask.key = key;
  mask.hash = hash;
  mask.used = ++m_clock;
  mask.x = x;
  mask.y = y;
  // assign may move the buffer, so the surface is made again over its current address.
  mask.pixels.assign(bytes, 0);
  if (mask.surface) cairo_surface_destroy(mask.surface);
  mask.surface = cairo_image_surface_create_for_data(mask.pixels.data(), CAIRO_FORMAT_A8, w, h, stride);
  return mask;
}

// The one used longest ago is taken over, its memory with it, when keeping one more would pass
// the bounds.
MaskCache::Mask& MaskCache::make_room(std::size_t bytes) {
  // Each pass totals the kept bytes; once one more mask fits both the count and the byte bound, a
  // new slot is added.
  while (!m_masks.empty()) {
    std::size_t total = 0;
    for (const Mask& mask : m_masks) total += mask.pixels.size();
    if (m_masks.size() < m_max_masks && total + bytes <= m_max_bytes) break;
    auto oldest =
        std::min_element(m_masks.begin(), m_masks.end(), [](const Mask& a, const Mask& b) { return a.used < b.used; });
    // If dropping the oldest alone makes room, its slot and memory are reused; otherwise it is
    // destroyed and the bounds are checked again.
    if (m_masks.size() <= m_max_masks && total - oldest->pixels.size() + bytes <= m_max_bytes) return *oldest;
    if (oldest->surface) cairo_surface_destroy(oldest->surface);
    // The last mask fills the hole; order does not matter because age lives in `used`.
    if (&*oldest != &m_masks.back()) *oldest = std::move(m_masks.back());
    m_masks.pop_back();
  }
  // An empty cache always gets a fresh slot, even for a mask larger than the byte bound.
  return m_masks.emplace_back();
}

cairo_t* draw_on(const MaskCache::Mask& mask, const cairo_matrix_t& user_to_device) {
  cairo_t* cr = cairo_create(mask.surface);
  cairo_matrix_t m = user_to_device;
  // Shifting the translation by the mask's position puts device pixel (x, y) at the mask's (0, 0).
  m.x0 -= mask.x;
  m.y0 -= mask.y;
  cairo_set_matrix(cr, &m);
  return cr;
}

void end_drawing(cairo_t*& cr, MaskCache::Mask& mask) {
  cairo_destroy(cr);
  cr = nullptr;
  // Flushing completes cairo's drawing into `pixels` before they are read.
  cairo_surface_flush(mask.surface);
}

namespace {

// A colour channel as cairo hands it to pixman: 16 bits, rounded.
std::uint16_t short_of(double v) { return static_cast<std::uint16_t>(std::clamp(v, 0.0, 1.0) * 65535.0 + 0.5); }

// OVER of a solid colour through an A8 mask onto a plain ARGB32 image, done by pixman as cairo
// would have it done, without cairo's machinery around each call: most masks a frame paints are
// small. False when the target is not such an image.
bool over_image(cairo_surface_t* target, const MaskCache::Mask& mask, double r, double g, double b, double a) {
  if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(target) != CAIRO_FORMAT_ARGB32)
    return false;
  double ox = 0, oy = 0;
  cairo_surface_get_device_offset(target, &ox, &oy);
  // A device offset would move where cairo places pixels, which the raw pixman call does not
  // account for.
  if (ox != 0 || oy != 0) return false;
  a = std::clamp(a, 0.0, 1.0);
  // pixman takes the colour premultiplied: r = 1 with a = 0.5 gives red 32768 and alpha 32768.
  const pixman_color_t color{short_of(std::clamp(r, 0.0, 1.0) * a), short_of(std::clamp(g, 0.0, 1.0) * a),
                             short_of(std::clamp(b, 0.0, 1.0) * a), short_of(a)};
  const int width = cairo_image_surface_get_width(target);
  const int height = cairo_image_surface_get_height(target);
  const int mask_width = cairo_image_surface_get_width(mask.surface);
  const int mask_height = cairo_image_surface_get_height(mask.surface);
  // Pending cairo work on the target finishes before pixman writes its memory.
  cairo_surface_flush(target);
  pixman_image_t* dst =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(target)),
                               cairo_image_surface_get_stride(target));
  pixman_image_t* coverage = pixman_image_create_bits(
      PIXMAN_a8, mask_width, mask_height,
      reinterpret_cast<std::uint32_t*>(const_cast<unsigned char*>(mask.pixels.data())),
      cairo_image_surface_get_stride(mask.surface));
  pixman_image_t* src = pixman_image_create_solid_fill(&color);
  // The mask is read from its own origin and written at (mask.x, mask.y), clipped by pixman to the
  // target.
  pixman_image_composite32(PIXMAN_OP_OVER, src, coverage, dst, 0, 0, 0, 0, mask.x, mask.y, mask_width, mask_height);
  pixman_image_unref(src);
  pixman_image_unref(coverage);
  pixman_image_unref(dst);
  // Clamping marks only what lies on the target: x = -3 with width 10 marks 7 columns from 0.
  const int x0 = std::clamp(mask.x, 0, width), y0 = std::clamp(mask.y, 0, height);
  const int x1 = std::clamp(mask.x + mask_width, x0, width), y1 = std::clamp(mask.y + mask_height, y0, height);
  cairo_surface_mark_dirty_rectangle(target, x0, y0, x1 - x0, y1 - y0);
  return true;
}

}  // namespace

Box paint_mask(cairo_t* cr, const MaskCache::Mask& mask, double r, double g, double b, double a, bool within_clip) {
  // The box is the mask's whole extent, even where it falls outside the target.
  const Box painted{static_cast<double>(mask.x), static_cast<double>(mask.y),
                    static_cast<double>(mask.x + cairo_image_surface_get_width(mask.surface)),
                    static_cast<double>(mask.y + cairo_image_surface_get_height(mask.surface))};
  // The pixman path is used only when the clip may be ignored and the operator is OVER; otherwise
  // cairo paints.
  if (!within_clip && cairo_get_operator(cr) == CAIRO_OPERATOR_OVER && over_image(cairo_get_target(cr), mask, r, g, b, a))
    return painted;
  cairo_save(cr);
  // The clip is dropped inside save and restore, since the mask already carries it.
  if (!within_clip) cairo_reset_clip(cr);
  // Identity makes mask.x and mask.y device positions whatever transform `cr` holds.
  cairo_identity_matrix(cr);
  cairo_set_source_rgba(cr, r, g, b, a);
  // On whole pixels: painted without resampling.
  cairo_mask_surface(cr, mask.surface, mask.x, mask.y);
  cairo_restore(cr);
  return painted;
}

}  // namespace shell::page_host::canvas
