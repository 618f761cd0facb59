#pragma once

#include <cairo.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "shell/page_host/canvas/box.h"
#include "shell/page_host/canvas/clip_path.h"
#include "shell/page_host/canvas/mask_cache.h"

namespace shell::page_host::canvas {

// Fills and strokes painted through alpha masks of their coverage, kept by what decides it (the
// shape, its transform and style): a shape the page draws again frame after frame is composited
// in its colour without being rasterised again. Compositing a coverage mask is what cairo does
// with the coverage of a direct fill, so both give the same pixels. A shape is drawn directly the
// first time it is seen and kept only when it comes back, so shapes that never repeat cost no more.
class CoverageMasks {
 public:
  CoverageMasks() = default;
  CoverageMasks(const CoverageMasks&) = delete;
  CoverageMasks& operator=(const CoverageMasks&) = delete;
  ~CoverageMasks();

  // Readies the mask of a shape whose device box is `shape`, inside `clip` (none when null), which
  // `key` describes fully, clip included; false when the shape is to be drawn directly.
  bool begin(const cairo_matrix_t& user_to_device, const Box& shape, const ClipPath* clip,
             const std::vector<double>& key);
  // The context to draw the shape into in opaque black, with `user_to_device` as its transform,
  // when the mask is new; nullptr when a kept one is used.
  cairo_t* drawing() const { return m_cr; }
  // Paints the mask on `cr` in (r, g, b, a), the clip being in the mask; returns the box painted.
  Box finish(cairo_t* cr, double r, double g, double b, double a);

 private:
  bool seen_before(std::uint64_t hash);

  // The character draws a few dozen shapes; a mask larger than a quarter of the budget is never kept.
  static constexpr std::size_t k_max_bytes = 1 << 20;
  MaskCache m_kept{64, k_max_bytes};
  std::array<std::uint64_t, 128> m_seen{};  // hashes of shapes drawn directly, the latest last
  std::size_t m_next_seen = 0;
  MaskCache::Mask* m_current = nullptr;
  cairo_t* m_cr = nullptr;
};

}  // namespace shell::page_host::canvas
