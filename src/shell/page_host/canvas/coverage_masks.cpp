/*
 * Decides for each shape whether to paint it through a kept coverage mask. begin() looks the key
 * up, keeps a new mask only for a hash recently drawn directly, and readies a context for it. The
 * caller draws into drawing() and then calls finish(), which closes that drawing and composites
 * the mask.
 */
#include "shell/page_host/canvas/coverage_masks.h"

#include <algorithm>
#include <cmath>

namespace shell::page_host::canvas {

CoverageMasks::~CoverageMasks() {
  if (m_cr) cairo_destroy(m_cr);
}

// A ring of the last 128 hashes: a miss overwrites the oldest slot, so only recent direct draws
// count as seen.
bool CoverageMasks::seen_before(std::uint64_t hash) {
  if (std::find(m_seen.begin(), m_seen.end(), hash) != m_seen.end()) return true;
  m_seen[m_next_seen] = hash;
  m_next_seen = (m_next_seen + 1) % m_seen.size();
  return false;
}

bool CoverageMasks::begin(const cairo_matrix_t& user_to_device, const Box& shape, const ClipPath* clip,
                          const std::vector<double>& key) {
  // A context left by an earlier begin() without finish() is dropped, so each begin() starts with
  // no mask in hand.
  if (m_cr) cairo_destroy(m_cr);
  m_cr = nullptr;
  m_current = nullptr;
  if (shape.empty()) return false;
  const double x0 = std::floor(shape.x0);
  const double y0 = std::floor(shape.y0);
  const double w = std::ceil(shape.x1) - x0;
  const double h = std::ceil(shape.y1) - y0;
  // At most 262144 pixels, about a quarter of the budget as A8 bytes; NaN sizes fail too.
  if (!(w > 0 && h > 0 && w * h <= k_max_bytes / 4)) return false;

  const std::uint64_t hash = MaskCache::hash_of(key);
  m_current = m_kept.find(key, hash);
  if (m_current) return true;
  if (!seen_before(hash)) return false;
  m_current = &m_kept.make(key, hash, static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(w),
                           static_cast<int>(h));
  m_cr = draw_on(*m_current, user_to_device);
  if (clip) clip->apply(m_cr, m_current->x, m_current->y);
  cairo_set_source_rgb(m_cr, 0, 0, 0);
  return true;
}

Box CoverageMasks::finish(cairo_t* cr, double r, double g, double b, double a) {
  MaskCache::Mask* mask = m_current;
  m_current = nullptr;
  if (!mask) return {};
  if (m_cr) end_drawing(m_cr, *mask);
  // The clip, if any, is in the mask.
  return paint_mask(cr, *mask, r, g, b, a, false);
}

}  // namespace shell::page_host::canvas
