// What it costs to put the overlay's image on its window, by each way X
// offers: XPutImage, XShmPutImage (MIT-SHM), and XPutImage into a pixmap
// composited by XRender; and a frame that moves the window too, with and
// without the server grab that keeps the move and the put together. Each iteration puts the whole window, as a frame of
// a moving character does, and waits for the server to have done it. Run on
// the display to measure (DISPLAY), under a compositing manager as the
// overlay is: for example under xcompmgr on Xvfb. With GLIMRA_X_SERVER_PID set,
// the server's CPU time per put is reported too (server_us): on a busy
// machine it varies far less than the wall time.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrender.h>
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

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

// The X server's user + system CPU time in µs, or -1 without its pid.
double server_cpu_us() {
  const char* pid = std::getenv("GLIMRA_X_SERVER_PID");
  if (!pid) return -1;
  std::ifstream file(std::string("/proc/") + pid + "/stat");
  std::string line;
  std::getline(file, line);
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string skip;
  for (int i = 0; i < 11; ++i) fields >> skip;  // state .. cmajflt
  double user = 0, system = 0;
  fields >> user >> system;
  return (user + system) * 1e6 / double(sysconf(_SC_CLK_TCK));
}

// Runs `put` for each iteration and reports the server's share.
template <class Put>
void measure(benchmark::State& state, Display* display, Put put) {
  double before = server_cpu_us();
  for (auto _ : state) {
    put();
    XSync(display, False);
  }
  if (before >= 0) {
    state.counters["server_us"] = benchmark::Counter((server_cpu_us() - before) / double(state.iterations()));
  }
}

void put_by(benchmark::State& state, ImagePresenter::Method method) {
  int width = int(state.range(0)), height = int(state.range(1));
  Target target(width, height);
  if (!target.display) return state.SkipWithError("no display");
  ImagePresenter presenter(target.display, target.window, target.visual, method);
  if (presenter.method() != method) return state.SkipWithError("method not available");
  measure(state, target.display, [&] { presenter.put(target.image, {{0, 0, width, height}}); });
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
  measure(state, target.display, [&] {
    presenter.put(target.image, {{0, 0, width, height}});
    XRenderComposite(target.display, PictOpSrc, source, 0, destination, 0, 0, 0, 0, 0, 0, unsigned(width),
                     unsigned(height));
  });
  XRenderFreePicture(target.display, source);
  XRenderFreePicture(target.display, destination);
  XFreePixmap(target.display, pixmap);
}

// A moving character's frame: the window moves by a pixel and the image drawn for the new place
// is put whole, under one server grab as the overlay does it, or without one.
void move_and_put(benchmark::State& state, bool grabbed) {
  int width = int(state.range(0)), height = int(state.range(1));
  Target target(width, height);
  if (!target.display) return state.SkipWithError("no display");
  ImagePresenter presenter(target.display, target.window, target.visual);
  int x = 10;
  measure(state, target.display, [&] {
    x = x == 10 ? 11 : 10;
    if (grabbed) XGrabServer(target.display);
    XMoveWindow(target.display, target.window, x, 10);
    presenter.put(target.image, {{0, 0, width, height}});
    if (grabbed) XUngrabServer(target.display);
  });
}

void BM_MoveThenPut(benchmark::State& state) { move_and_put(state, false); }
void BM_MoveAndPutGrabbed(benchmark::State& state) { move_and_put(state, true); }

#define SIZES Args({121, 109})->Args({200, 200})->Args({280, 280})->Args({400, 400})->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_PutImage)->SIZES;
BENCHMARK(BM_ShmPutImage)->SIZES;
BENCHMARK(BM_RenderComposite)->SIZES;
BENCHMARK(BM_MoveThenPut)->SIZES;
BENCHMARK(BM_MoveAndPutGrabbed)->SIZES;

}  // namespace
