#pragma once

#include <cairo.h>
#include <jsc/jsc.h>

#include <vector>

namespace shell::page_host {

// The native half of the page's 2D context: the object its command encoder
// writes through, and the replay of what a frame flushed.
class PageCanvas {
 public:
  virtual ~PageCanvas() = default;
  // The encoder's `native` object for this context (a new reference).
  virtual JSCValue* native_object(JSCContext* context) = 0;
  // Draws what the page flushed since the last call onto cr, the same context for every frame of
  // one backing image; returns the device-pixel rectangles it touched.
  virtual std::vector<cairo_rectangle_int_t> replay(cairo_t* cr) = 0;
  // The backing image was made anew: the next replay starts from a new canvas's state.
  virtual void reset() = 0;
};

}  // namespace shell::page_host
