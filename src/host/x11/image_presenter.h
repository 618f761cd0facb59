#pragma once

// Puts rectangles of a cairo ARGB32 image on a 32-bit X drawable of the same
// size, by plain XPutImage or through a shared-memory segment (MIT-SHM).
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <cairo.h>

#include <vector>

namespace host::x11 {

class ImagePresenter {
 public:
  // Measured under a compositing manager (bench/present_speed.cpp), X
  // server and client CPU together: a plain put costs less for small damage
  // (the overlay around the character, 121 × 109: 140 against 185 µs), a
  // shared segment from about 220 × 220 on (400 × 400: 550 against 435 µs).
  // Auto picks by the damaged area of each put.
  enum class Method { PutImage, SharedMemory, Auto };
  static constexpr Method kDefault = Method::Auto;
  static constexpr long kSharedFromPixels = 48'000;

  ImagePresenter(Display* display, Drawable target, Visual* visual, Method method = kDefault);
  ~ImagePresenter();
  ImagePresenter(const ImagePresenter&) = delete;
  ImagePresenter& operator=(const ImagePresenter&) = delete;

  // `rects` lie inside the image. Falls back to XPutImage when a segment
  // cannot be had (no extension, a remote server).
  void put(cairo_surface_t* image, const std::vector<cairo_rectangle_int_t>& rects);
  Method method() const { return m_method; }
  // The way the last put went.
  Method last_put() const { return m_last_put; }

 private:
  void put_plain(cairo_surface_t* image, const std::vector<cairo_rectangle_int_t>& rects);
  void put_shared(cairo_surface_t* image, const std::vector<cairo_rectangle_int_t>& rects);
  bool ensure_segment(int width, int height);
  void release_segment();

  Display* m_display;
  Drawable m_target;
  Visual* m_visual;
  Method m_method;
  Method m_last_put = Method::PutImage;
  GC m_gc;
  XImage* m_shm_image = nullptr;
  XShmSegmentInfo m_shm{};
};

}  // namespace host::x11
