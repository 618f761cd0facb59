#include "host/x11/image_presenter.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <X11/Xutil.h>

#include <cstring>

namespace host::x11 {
namespace {

Display* g_attaching = nullptr;
bool g_attach_failed = false;

// A remote server cannot reach our memory and refuses the segment with an
// error, which is caught here instead of ending the process.
bool attach_shared_memory(Display* display, XShmSegmentInfo* segment) {
  XSync(display, False);
  g_attaching = display;
  g_attach_failed = false;
  auto previous = XSetErrorHandler([](Display* d, XErrorEvent*) -> int {
    if (d == g_attaching) g_attach_failed = true;
    return 0;
  });
  bool sent = XShmAttach(display, segment);
  XSync(display, False);
  XSetErrorHandler(previous);
  g_attaching = nullptr;
  return sent && !g_attach_failed;
}

// An XImage over cairo's own pixels: no copy on our side. Cairo's ARGB32 is
// a native-endian 32-bit word per pixel, which is the image byte order Xlib
// gets from the host's own order (it swaps for a server of the other order).
XImage* wrap(Display* display, Visual* visual, cairo_surface_t* image) {
  int width = cairo_image_surface_get_width(image);
  int height = cairo_image_surface_get_height(image);
  auto* data = reinterpret_cast<char*>(cairo_image_surface_get_data(image));
  XImage* wrapped = XCreateImage(display, visual, 32, ZPixmap, 0, data, unsigned(width), unsigned(height), 32,
                                 cairo_image_surface_get_stride(image));
  if (!wrapped) return nullptr;
  int one = 1;
  wrapped->byte_order = *reinterpret_cast<char*>(&one) ? LSBFirst : MSBFirst;
  return wrapped;
}

void unwrap(XImage* wrapped) {
  wrapped->data = nullptr;  // cairo's
  XDestroyImage(wrapped);
}

}  // namespace

ImagePresenter::ImagePresenter(Display* display, Drawable target, Visual* visual, Method method)
    : m_display(display), m_target(target), m_visual(visual), m_method(method) {
  m_gc = XCreateGC(display, target, 0, nullptr);
  if (m_method != Method::PutImage && !XShmQueryExtension(display)) m_method = Method::PutImage;
}

ImagePresenter::~ImagePresenter() {
  release_segment();
  XFreeGC(m_display, m_gc);
}

void ImagePresenter::put(cairo_surface_t* image, const std::vector<cairo_rectangle_int_t>& rects) {
  if (rects.empty() || cairo_image_surface_get_format(image) != CAIRO_FORMAT_ARGB32) return;
  cairo_surface_flush(image);
  bool shared = m_method == Method::SharedMemory;
  if (m_method == Method::Auto) {
    long area = 0;
    for (const cairo_rectangle_int_t& r : rects) area += long(r.width) * r.height;
    shared = area >= kSharedFromPixels;
  }
  if (shared) {
    put_shared(image, rects);
  } else {
    put_plain(image, rects);
  }
  XFlush(m_display);
}

void ImagePresenter::put_plain(cairo_surface_t* image, const std::vector<cairo_rectangle_int_t>& rects) {
  m_last_put = Method::PutImage;
  XImage* wrapped = wrap(m_display, m_visual, image);
  if (!wrapped) return;
  for (const cairo_rectangle_int_t& r : rects) {
    XPutImage(m_display, m_target, m_gc, wrapped, r.x, r.y, r.x, r.y, unsigned(r.width), unsigned(r.height));
  }
  unwrap(wrapped);
}

void ImagePresenter::put_shared(cairo_surface_t* image, const std::vector<cairo_rectangle_int_t>& rects) {
  int width = cairo_image_surface_get_width(image);
  int height = cairo_image_surface_get_height(image);
  if (!ensure_segment(width, height)) {
    m_method = Method::PutImage;
    put_plain(image, rects);
    return;
  }
  m_last_put = Method::SharedMemory;
  const unsigned char* source = cairo_image_surface_get_data(image);
  int stride = cairo_image_surface_get_stride(image);
  for (const cairo_rectangle_int_t& r : rects) {
    for (int row = r.y; row < r.y + r.height; ++row) {
      std::memcpy(m_shm_image->data + row * m_shm_image->bytes_per_line + r.x * 4, source + row * stride + r.x * 4,
                  std::size_t(r.width) * 4);
    }
    XShmPutImage(m_display, m_target, m_gc, m_shm_image, r.x, r.y, r.x, r.y, unsigned(r.width), unsigned(r.height),
                 False);
  }
  // The server reads the segment after the request: it must be done before
  // the next frame writes there.
  XSync(m_display, False);
}

bool ImagePresenter::ensure_segment(int width, int height) {
  if (m_shm_image && m_shm_image->width == width && m_shm_image->height == height) return true;
  release_segment();
  m_shm_image = XShmCreateImage(m_display, m_visual, 32, ZPixmap, nullptr, &m_shm, unsigned(width), unsigned(height));
  if (!m_shm_image) return false;
  m_shm.shmid = shmget(IPC_PRIVATE, std::size_t(m_shm_image->bytes_per_line) * std::size_t(height), IPC_CREAT | 0600);
  if (m_shm.shmid < 0) {
    release_segment();
    return false;
  }
  m_shm.shmaddr = m_shm_image->data = static_cast<char*>(shmat(m_shm.shmid, nullptr, 0));
  m_shm.readOnly = True;
  bool attached = m_shm.shmaddr != reinterpret_cast<char*>(-1) && attach_shared_memory(m_display, &m_shm);
  // Marked for removal now: the segment goes when both sides have detached,
  // even if this process ends abruptly.
  shmctl(m_shm.shmid, IPC_RMID, nullptr);
  if (!attached) {
    if (m_shm.shmaddr == reinterpret_cast<char*>(-1)) m_shm.shmaddr = nullptr;
    release_segment();
    return false;
  }
  return true;
}

void ImagePresenter::release_segment() {
  if (!m_shm_image) return;
  if (m_shm.shmaddr) {
    XShmDetach(m_display, &m_shm);
    XSync(m_display, False);
    shmdt(m_shm.shmaddr);
  }
  m_shm_image->data = nullptr;
  XDestroyImage(m_shm_image);
  m_shm_image = nullptr;
  m_shm = {};
}

}  // namespace host::x11
