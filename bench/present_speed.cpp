// What it costs to put the overlay's image on its window, by each way X
// offers: XPutImage, XShmPutImage (MIT-SHM), and XPutImage into a pixmap
// composited by XRender. Each iteration puts the whole window, as a frame of
// a moving character does, and waits for the server to have done it. Run on
// the display to measure (DISPLAY), under a compositing manager as the
// overlay is: for example under xcompmgr on Xvfb.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrender.h>
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdio>
#include <cstdlib>

#include "host/x11/image_presenter.h"

namespace {

using host::x11::ImagePresenter;

struct Target {
  Display* display = nullptr;
  Visual* visual = nullptr;
  Window window = 0;
  cairo_surface_t* image = nullptr;
  Target(int width, int height) {
    display = XOpenDisplay(nullptr);
    if (!display) return;
    XVisualInfo info{};
    XMatchVisualInfo(display, DefaultScreen(display), 32, TrueColor, &info);
    visual = info.visual;
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.colormap = XCreateColormap(display, DefaultRootWindow(display), visual, AllocNone);
    window = XCreateWindow(display, DefaultRootWindow(display), 10, 10, unsigned(width), unsigned(height), 0, 32,
                           InputOutput, visual, CWOverrideRedirect | CWColormap | CWBorderPixel, &a);
    XMapWindow(display, window);
    XSync(display, False);
    image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(image);
    cairo_set_source_rgba(cr, 0.2, 0.3, 0.9, 0.7);
    cairo_arc(cr, width / 2.0, height / 2.0, width / 3.0, 0, 6.3);
    cairo_fill(cr);
    cairo_destroy(cr);
  }
  ~Target() {
    if (!display) return;
    cairo_surface_destroy(image);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
  }
};

void put_by(benchmark::State& state, ImagePresenter::Method method) {
  int width = int(state.range(0)), height = int(state.range(1));
  Target target(width, height);
  if (!target.display) return state.SkipWithError("no display");
  ImagePresenter presenter(target.display, target.window, target.visual, method);
  if (presenter.method() != method) return state.SkipWithError("method not available");
  for (auto _ : state) {
    presenter.put(target.image, {{0, 0, width, height}});
    XSync(target.display, False);
  }
}

void BM_PutImage(benchmark::State& state) { put_by(state, ImagePresenter::Method::PutImage); }
void BM_ShmPutImage(benchmark::State& state) { put_by(state, ImagePresenter::Method::SharedMemory); }

// The image goes into a pixmap first in any case, so this path costs a
// plain put plus the composite.
void BM_RenderComposite(benchmark::State& state) {
  int width = int(state.range(0)), height = int(state.range(1));
  Target target(width, height);
  if (!target.display) return state.SkipWithError("no display");
  XRenderPictFormat* format = XRenderFindVisualFormat(target.display, target.visual);
  Pixmap pixmap = XCreatePixmap(target.display, target.window, unsigned(width), unsigned(height), 32);
  Picture source = XRenderCreatePicture(target.display, pixmap, format, 0, nullptr);
  Picture destination = XRenderCreatePicture(target.display, target.window, format, 0, nullptr);
  ImagePresenter presenter(target.display, pixmap, target.visual, ImagePresenter::Method::PutImage);
  for (auto _ : state) {
    presenter.put(target.image, {{0, 0, width, height}});
    XRenderComposite(target.display, PictOpSrc, source, 0, destination, 0, 0, 0, 0, 0, 0, unsigned(width),
                     unsigned(height));
    XSync(target.display, False);
  }
  XRenderFreePicture(target.display, source);
  XRenderFreePicture(target.display, destination);
  XFreePixmap(target.display, pixmap);
}

#define SIZES Args({121, 109})->Args({400, 400})->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_PutImage)->SIZES;
BENCHMARK(BM_ShmPutImage)->SIZES;
BENCHMARK(BM_RenderComposite)->SIZES;

}  // namespace
