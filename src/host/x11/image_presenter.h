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
  enum class Method { PutImage, SharedMemory };
  // The cheaper one for the overlay's damage, by measurement (bench/present_speed.cpp).
  static constexpr Method kDefault = Method::PutImage;

  ImagePresenter(Display* display, Drawable target, Visual* visual, Method method = kDefault);
  ~ImagePresenter();
  ImagePresenter(const ImagePresenter&) = delete;
  ImagePresenter& operator=(const ImagePresenter&) = delete;

  // `rects` lie inside the image. Falls back to XPutImage when a segment
  // cannot be had (no extension, a remote server).
  void put(cairo_surface_t* image, const std::vector<cairo_rectangle_int_t>& rects);
  Method method() const { return m_method; }

 private:
  void put_plain(cairo_surface_t* image, const std::vector<cairo_rectangle_int_t>& rects);
  void put_shared(cairo_surface_t* image, const std::vector<cairo_rectangle_int_t>& rects);
  bool ensure_segment(int width, int height);
  void release_segment();

  Display* m_display;
  Drawable m_target;
  Visual* m_visual;
  Method m_method;
  GC m_gc;
  XImage* m_shm_image = nullptr;
  XShmSegmentInfo m_shm{};
};

}  // namespace host::x11
