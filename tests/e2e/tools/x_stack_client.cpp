// A small X client for the end-to-end tests of the overlay's stacking: it
// maps plain windows that come above the overlay in the ways real programs
// do, and watches how often a window is restacked.
//
//   x_stack_client popup X Y W H RRGGBB [raise-once-after MS | raise-every MS | grab-keyboard]
//       an unmanaged window of one colour (a menu, a tooltip, another
//       overlay, a screen locker), mapped at once and kept until the client
//       is ended; it can raise itself once after a delay, or again and again
//       (each raise prints "raised"), or hold the keyboard as a locker does
//   x_stack_client screen-saver on|off
//       starts or ends the X server's screen saver
//   x_stack_client hold-chord
//       grabs Super+Shift+C on the root window as another program would, prints
//       "holding" and keeps it until the client is ended
//   x_stack_client count-restacks WINDOW SECONDS
//       prints "watching" once it watches, then how many times WINDOW (decimal
//       or 0x hex id) was restacked or moved in that time
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

int usage() {
  std::fputs("usage: x_stack_client popup X Y W H RRGGBB [raise-once-after MS | raise-every MS | grab-keyboard]\n"
             "       x_stack_client screen-saver on|off\n"
             "       x_stack_client hold-chord\n"
             "       x_stack_client count-restacks WINDOW SECONDS\n",
             stderr);
  return 2;
}

int popup(Display* display, int argc, char** argv) {
  if (argc < 7 || argc > 9) return usage();
  int x = std::atoi(argv[2]), y = std::atoi(argv[3]);
  unsigned w = unsigned(std::atoi(argv[4])), h = unsigned(std::atoi(argv[5]));
  unsigned long colour = std::strtoul(argv[6], nullptr, 16);
  std::string mode = argc >= 8 ? argv[7] : "";
  int interval_ms = argc == 9 ? std::atoi(argv[8]) : 0;
  if (mode != "" && mode != "grab-keyboard" && argc != 9) return usage();

  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = colour;
  Window window = XCreateWindow(display, DefaultRootWindow(display), x, y, w, h, 0, CopyFromParent, InputOutput,
                                CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
  XStoreName(display, window, "stack-probe");
  XMapRaised(display, window);
  XFlush(display);
  std::printf("0x%lx\n", window);
  std::fflush(stdout);
  if (mode == "grab-keyboard") {
    XSync(display, False);
    for (int tries = 0; tries < 100; ++tries) {
      if (XGrabKeyboard(display, window, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess) break;
      poll(nullptr, 0, 20);
    }
    mode.clear();
  }

  auto next = Clock::now() + std::chrono::milliseconds(interval_ms);
  pollfd fd{ConnectionNumber(display), POLLIN, 0};
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
    }
    if (mode.empty()) {
      poll(&fd, 1, -1);
      continue;
    }
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
    if (wait > 0) {
      poll(&fd, 1, int(wait));
      continue;
    }
    XRaiseWindow(display, window);
    XFlush(display);
    std::puts("raised");
    std::fflush(stdout);
    if (mode == "raise-once-after") mode.clear();
    next = Clock::now() + std::chrono::milliseconds(interval_ms);
  }
}

int count_restacks(Display* display, int argc, char** argv) {
  if (argc != 4) return usage();
  Window watched = std::strtoul(argv[2], nullptr, 0);
  double seconds = std::atof(argv[3]);
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);
  std::puts("watching");
  std::fflush(stdout);
  auto end = Clock::now() + std::chrono::milliseconds(long(seconds * 1000));
  long count = 0;
  pollfd fd{ConnectionNumber(display), POLLIN, 0};
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == ConfigureNotify && event.xconfigure.window == watched) ++count;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) break;
    poll(&fd, 1, int(left));
  }
  std::printf("%ld\n", count);
  return 0;
}

int screen_saver(Display* display, int argc, char** argv) {
  if (argc != 3) return usage();
  bool on = std::strcmp(argv[2], "on") == 0;
  if (on) XSetScreenSaver(display, 600, 600, DontPreferBlanking, AllowExposures);
  XForceScreenSaver(display, on ? ScreenSaverActive : ScreenSaverReset);
  XSync(display, False);
  return 0;
}

int hold_chord(Display* display) {
  KeyCode c = XKeysymToKeycode(display, XK_c);
  XGrabKey(display, c, Mod4Mask | ShiftMask, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
  XSync(display, False);
  std::puts("holding");
  std::fflush(stdout);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fputs("x_stack_client: cannot open the display\n", stderr);
    return 1;
  }
  if (std::strcmp(argv[1], "popup") == 0) return popup(display, argc, argv);
  if (std::strcmp(argv[1], "count-restacks") == 0) return count_restacks(display, argc, argv);
  if (std::strcmp(argv[1], "screen-saver") == 0) return screen_saver(display, argc, argv);
  if (std::strcmp(argv[1], "hold-chord") == 0) return hold_chord(display);
  return usage();
}
