// Moves the X pointer through XTest the way a hand does for the desktop benchmark: round an
// ellipse in the middle of the screen at a fixed rate, with an optional left click now and then.
// Moves are scheduled on absolute times, so a late wake-up never slows the rate.
//
//   glimra_pointer_mover SECONDS [RATE_HZ=60] [CLICK_EVERY_S=0]
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

timespec add_ns(timespec t, long long ns) {
  long long total = t.tv_nsec + ns;
  t.tv_sec += time_t(total / 1000000000LL);
  t.tv_nsec = long(total % 1000000000LL);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s SECONDS [RATE_HZ] [CLICK_EVERY_S]\n", argv[0]);
    return 2;
  }
  double seconds = std::atof(argv[1]);
  double rate = argc > 2 ? std::atof(argv[2]) : 60.0;
  double click_every = argc > 3 ? std::atof(argv[3]) : 0.0;
  if (!(seconds > 0) || !(rate > 0) || click_every < 0) {
    std::fprintf(stderr, "[glimra] pointer mover: SECONDS and RATE_HZ must be positive\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "[glimra] pointer mover: cannot open the display\n");
    return 1;
  }
  int event_base, error_base, major, minor;
  if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
    std::fprintf(stderr, "[glimra] pointer mover: the display has no XTest\n");
    return 1;
  }
  int screen = DefaultScreen(display);
  double cx = DisplayWidth(display, screen) / 2.0, cy = DisplayHeight(display, screen) / 2.0;
  double rx = DisplayWidth(display, screen) * 0.3, ry = DisplayHeight(display, screen) * 0.3;

  long long period_ns = (long long)(1e9 / rate);
  long long moves = (long long)(seconds * rate);
  long long click_period = click_every > 0 ? (long long)(click_every * rate) : 0;
  timespec next;
  clock_gettime(CLOCK_MONOTONIC, &next);
  for (long long i = 0; i < moves; ++i) {
    // One turn every four seconds: about 12 px per move, a brisk but ordinary hand.
    double a = 2 * M_PI * double(i) / (4 * rate);
    XTestFakeMotionEvent(display, screen, int(std::lround(cx + rx * std::cos(a))), int(std::lround(cy + ry * std::sin(a))),
                         CurrentTime);
    if (click_period > 0 && i % click_period == click_period - 1) {
      XTestFakeButtonEvent(display, 1, True, CurrentTime);
      XTestFakeButtonEvent(display, 1, False, CurrentTime);
    }
    XFlush(display);
    next = add_ns(next, period_ns);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) != 0) {
    }
  }
  XCloseDisplay(display);
  return 0;
}
