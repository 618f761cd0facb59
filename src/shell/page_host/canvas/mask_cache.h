#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "shell/page_host/canvas/box.h"

namespace shell::page_host::canvas {

// Alpha masks in device pixels kept by a key that holds everything that decides their pixels,
// so that a page drawing the same shape frame after frame draws it into a mask once. Bounded in
// count and bytes: the mask asked for longest ago goes first.
class MaskCache {
 public:
  struct Mask {
    std::vector<double> key;
    std::uint64_t hash = 0;
    std::uint64_t used = 0;  // when it was last asked for
    int x = 0;               // device position of its top left pixel
    int y = 0;
    std::vector<unsigned char> pixels;
    cairo_surface_t* surface = nullptr;  // A8 over `pixels`
  };

  MaskCache(std::size_t max_masks, std::size_t max_bytes) : m_max_masks(max_masks), m_max_bytes(max_bytes) {}
  ~MaskCache();
  MaskCache(const MaskCache&) = delete;
  MaskCache& operator=(const MaskCache&) = delete;

  static std::uint64_t hash_of(const std::vector<double>& key);

  // The kept mask of `key`, or nullptr.
  Mask* find(const std::vector<double>& key, std::uint64_t hash);
  // A new transparent mask of `key` at (x, y), w × h device pixels; it may take the place and memory
  // of an older one. Valid until the next call of make().
  Mask& make(const std::vector<double>& key, std::uint64_t hash, int x, int y, int w, int h);

 private:
  Mask& make_room(std::size_t bytes);

  std::size_t m_max_masks;
  std::size_t m_max_bytes;
  std::uint64_t m_clock = 0;
  std::vector<Mask> m_masks;
};

// A context drawing into a new `mask` with `user_to_device` as its transform.
cairo_t* draw_on(const MaskCache::Mask& mask, const cairo_matrix_t& user_to_device);
// Ends the drawing `cr` of `mask`, which is ready to paint.
void end_drawing(cairo_t*& cr, MaskCache::Mask& mask);

// Paints `mask` in (r, g, b, a) over `cr`'s target at the mask's own device position, whatever
// the transform, inside `cr`'s clip when `within_clip`, else ignoring it; returns the box painted.
Box paint_mask(cairo_t* cr, const MaskCache::Mask& mask, double r, double g, double b, double a, bool within_clip);

}  // namespace shell::page_host::canvas
