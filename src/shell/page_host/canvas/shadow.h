#pragma once

#include <cairo.h>

#include <vector>

#include "shell/page_host/canvas/box.h"
#include "shell/page_host/canvas/mask_cache.h"

namespace shell::page_host::canvas {

// A canvas shadow: the shape drawn alone into an alpha mask, blurred like a Gaussian of standard
// deviation blur / 2, then painted in the shadow colour at an offset in device pixels, which the
// transform does not change.
//
// The offset is drawn into the mask, so that the mask lands on whole pixels and is painted
// without resampling. Blurred masks are kept by a key that holds everything that decides their
// pixels (the shape, its transform, style and alpha, the blur and offset; not the shadow's
// colour): a page that draws the same shape again, frame after frame, pays only the painting.
class ShadowMask {
 public:
  ShadowMask() = default;
  ShadowMask(const ShadowMask&) = delete;
  ShadowMask& operator=(const ShadowMask&) = delete;
  ~ShadowMask();

  // Readies the shadow of a shape whose device box is `shape`, `key` describing it fully; false
  // when there is nothing to paint (an empty box, or a mask larger than is ever made).
  bool begin(const cairo_matrix_t& user_to_device, const Box& shape, double blur, double dx, double dy,
             const std::vector<double>& key);
  // The context to draw the shape into, with `user_to_device` as its transform, when the mask is
  // new; nullptr when a kept one is used. Draw the shape in opaque black times its own alpha.
  cairo_t* drawing() const { return m_cr; }
  // Blurs a new mask, paints it on `cr` in (r, g, b, a), inside `cr`'s clip when `clipped`;
  // returns the box painted.
  Box finish(cairo_t* cr, double r, double g, double b, double a, bool clipped);

 private:
  void blur(MaskCache::Mask& mask, const Box& content);

  // A page casts a few shadows a frame.
  MaskCache m_kept{16, 1 << 20};
  MaskCache::Mask* m_current = nullptr;
  double m_sigma = 0;
  Box m_content;  // where the new mask's shape lies, in mask pixels
  std::vector<unsigned char> m_scratch;  // the blur's lines and image
  std::vector<unsigned char> m_plane;
  std::vector<int> m_line;
  cairo_t* m_cr = nullptr;
};

}  // namespace shell::page_host::canvas
