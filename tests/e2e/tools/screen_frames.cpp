// Watches the screen itself for the end-to-end tests of the overlay's frames: it moves the
// pointer, grabs the screen every few milliseconds (XGetImage of the root window, which under a
// compositing manager is what the user sees) and compares each grab with a grab of the same
// screen taken before the character was there. Every pixel that differs is the character's (or a
// particle's); each grab must hold them only inside the character's box around the pointer, at
// one of the places the pointer was a moment ago. Commands come one a line on standard input:
//
//   title X Y TEXT...     maps a small managed window of one colour, a browser's, titled TEXT and
//                         brings it to the front (the foreground window the character reacts to)
//   reference             grabs the screen as it is without the character
//   box L T R B           the character's box: pixels left of, above, right of and below the tip
//   only-body on|off      count only pixels of the character's body colour (particles fly outside
//                         the box, the body never does)
//   always-present on|off every grab must show the character (a window resized before its pixels
//                         were put shows nothing for a moment)
//   move X Y              puts the pointer there
//   sweep X0 X1 Y STEP MS moves the pointer from X0 to X1 in steps, one every MS, grabbing between
//   watch MS              grabs for MS
//   present               the character must be on screen now: waits up to 3 s for it
//   wait MS
//   run COMMAND...        runs a shell command (a key press that switches the character off or on)
//   tolerate N            up to N wrong grabs are reported but let through
//   close WINDOW          asks the window manager to close WINDOW (an id, decimal or 0x hex) as its
//                         title bar's button would: every window manager obeys _NET_CLOSE_WINDOW,
//                         where a chord such as Alt+F4 needs kwin's shortcut service
//
// Each grab that shows the character where it should not be is reported on standard output with
// where, and the first few are written as PPM files into the folder given as the first argument,
// each with the same part of the reference beside it.
// The last line counts the grabs, the wrong ones and the most pixels of particles (and other
// windows) seen outside the character's box in one grab while only the body counted; the line
// before it the overlay's resizes, those that moved its origin while the pointer stood still and
// those of these that another resize followed closely.
// The exit status is 1 when any grab was wrong, 2 for a usage or display error.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The pointer's places are kept this long: a frame shows where the pointer was up to a few frames
// ago (the tracker's tick, the frame's pace, the compositor's repaint), later on a busy machine.
constexpr auto kLag = std::chrono::milliseconds(300);
constexpr int kDifferent = 40;   // the sum over the channels, above the noise of a compositor's blend
constexpr int kBodyNear = 14;    // per channel
constexpr int kBodyRgb[3] = {0xf4, 0xf5, 0xf7};
constexpr int kPresentPixels = 60;
constexpr int kShotsKept = 4;
// Grabs cover this far around the pointer: a stale copy lies within a window's size of it.
constexpr int kAround = 400;
constexpr int kStrayPixels = 12;
// Resizes closer together than this are counted apart: more than a compositing manager's frame.
constexpr auto kCloseResizes = std::chrono::milliseconds(100);

struct Place {
  int x, y;
  Clock::time_point at;
};

class Watcher {
 public:
  Watcher(Display* display, std::string folder) : m_display(display), m_folder(std::move(folder)) {
    m_root = DefaultRootWindow(display);
    m_width = DisplayWidth(display, DefaultScreen(display));
    m_height = DisplayHeight(display, DefaultScreen(display));
    // Every top-level window's moves and resizes, to count the overlay's.
    XSelectInput(display, m_root, SubstructureNotifyMask);
  }

  int run(std::istream& in) {
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      std::string command;
      if (!(words >> command) || command[0] == '#') continue;
      if (!execute(command, words, line)) {
        std::fprintf(stderr, "screen_frames: cannot do \"%s\"\n", line.c_str());
        return 2;
      }
    }
    read_configures();
    std::printf("resizes %d; %d moved the origin under a still pointer, %d of those with the next within %lld ms\n",
                m_resizes, m_origin_resizes, m_close_resizes, static_cast<long long>(kCloseResizes.count()));
    std::printf("grabs %d, wrong %d, other pixels up to %d\n", m_grabs, m_wrong, m_most_others);
    return m_wrong > m_tolerated ? 1 : 0;
  }

 private:
  bool execute(const std::string& command, std::istringstream& words, const std::string& line) {
    if (command == "title") {
      int x, y;
      std::string text;
      if (!(words >> x >> y)) return false;
      std::getline(words >> std::ws, text);
      return map_titled(x, y, text);
    }
    if (command == "reference") return (m_reference = grab()) != nullptr;
    if (command == "box") return bool(words >> m_left >> m_top >> m_right >> m_bottom);
    if (command == "only-body" || command == "always-present") {
      std::string on;
      words >> on;
      (command == "only-body" ? m_only_body : m_always_present) = on == "on";
      return true;
    }
    if (command == "move") {
      int x, y;
      if (!(words >> x >> y)) return false;
      warp(x, y);
      return true;
    }
    if (command == "tolerate") return bool(words >> m_tolerated);
    if (command == "close") {
      std::string id;
      if (!(words >> id)) return false;
      return close(Window(std::strtoul(id.c_str(), nullptr, 0)));
    }
    if (command == "run") {
      std::string rest;
      std::getline(words >> std::ws, rest);
      return std::system(rest.c_str()) == 0;
    }
    if (command == "wait") {
      int ms;
      if (!(words >> ms)) return false;
      // The overlay's resizes are timed as they come.
      for (auto end = Clock::now() + std::chrono::milliseconds(ms); Clock::now() < end;) {
        read_configures();
        std::this_thread::sleep_for(std::min<Clock::duration>(std::chrono::milliseconds(5), end - Clock::now()));
      }
      return true;
    }
    if (command == "watch") {
      int ms;
      if (!(words >> ms)) return false;
      auto end = Clock::now() + std::chrono::milliseconds(ms);
      while (Clock::now() < end) check(line);
      return true;
    }
    if (command == "sweep") {
      int x0, x1, y, step, ms;
      if (!(words >> x0 >> x1 >> y >> step >> ms) || step <= 0) return false;
      int direction = x1 >= x0 ? 1 : -1;
      for (int x = x0;; x += direction * step) {
        if ((direction > 0 && x > x1) || (direction < 0 && x < x1)) break;
        warp(x, y);
        auto next = Clock::now() + std::chrono::milliseconds(ms);
        do check(line);
        while (Clock::now() < next);
      }
      return true;
    }
    if (command == "present") {
      auto end = Clock::now() + std::chrono::seconds(3);
      while (Clock::now() < end) {
        if (check(line) >= kPresentPixels) return true;
      }
      std::printf("absent: no character at %d,%d (%s)\n", m_places.back().x, m_places.back().y, line.c_str());
      ++m_wrong;
      return true;
    }
    return false;
  }

  bool map_titled(int x, int y, const std::string& text) {
    XSetWindowAttributes attributes{};
    attributes.background_pixel = 0x305070;
    attributes.event_mask = StructureNotifyMask;
    Window window = XCreateWindow(m_display, m_root, x, y, 160, 90, 0, CopyFromParent, InputOutput, CopyFromParent,
                                  CWBackPixel | CWEventMask, &attributes);
    XStoreName(m_display, window, text.c_str());
    Atom utf8 = XInternAtom(m_display, "UTF8_STRING", False);
    XChangeProperty(m_display, window, XInternAtom(m_display, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    XSizeHints hints{};
    hints.flags = USPosition;
    hints.x = x;
    hints.y = y;
    XSetWMNormalHints(m_display, window, &hints);
    // A browser's window, which takes the focus.
    char instance[] = "Navigator", klass[] = "firefox";
    XClassHint class_hint{instance, klass};
    XSetClassHint(m_display, window, &class_hint);
    XWMHints wm_hints{};
    wm_hints.flags = InputHint;
    wm_hints.input = True;
    XSetWMHints(m_display, window, &wm_hints);
    XMapWindow(m_display, window);
    XFlush(m_display);
    auto end = Clock::now() + std::chrono::seconds(10);
    XEvent event;
    while (!XCheckTypedWindowEvent(m_display, window, MapNotify, &event)) {
      if (Clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Brought to the front as a user's click would.
    ask_window_manager(window, "_NET_ACTIVE_WINDOW", 2, CurrentTime);
    return true;
  }

  bool close(Window window) {
    if (!window) return false;
    ask_window_manager(window, "_NET_CLOSE_WINDOW", CurrentTime, 2);
    return true;
  }

  // A request about a window to the window manager, said to come from a pager (source 2), which
  // window managers obey where they may refuse an application.
  void ask_window_manager(Window window, const char* request, long first, long second) {
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = window;
    message.xclient.message_type = XInternAtom(m_display, request, False);
    message.xclient.format = 32;
    message.xclient.data.l[0] = first;
    message.xclient.data.l[1] = second;
    XSendEvent(m_display, m_root, False, SubstructureRedirectMask | SubstructureNotifyMask, &message);
    XFlush(m_display);
  }

  void warp(int x, int y) {
    read_configures();  // those that came before the move
    XWarpPointer(m_display, None, m_root, 0, 0, 0, 0, x, y);
    XFlush(m_display);
    auto now = Clock::now();
    m_places.push_back({x, y, now});
    // The last place stays however old it is: it is where the character belongs.
    while (m_places.size() > 1 && now - m_places.front().at > kLag && now - m_places[1].at > kLag) {
      m_places.pop_front();
    }
  }

  XImage* grab(int x = 0, int y = 0, int width = -1, int height = -1) {
    if (width < 0) width = m_width, height = m_height;
    return XGetImage(m_display, m_root, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
  }

  // A 32-bit pixel as 0xRRGGBB: the server's visual is TrueColor, 24 bits deep in 32.
  static unsigned pixel(const XImage* image, int x, int y) {
    return *reinterpret_cast<const unsigned*>(image->data + std::ptrdiff_t(y) * image->bytes_per_line + x * 4) &
           0xffffff;
  }

  enum class Seen { Same, Other, Character };

  // A pixel that differs from the reference is the character's, or (counting only the body) a
  // particle's or another window's.
  Seen seen(unsigned a, unsigned b) const {
    if (a == b) return Seen::Same;
    int rgb[3] = {int(a >> 16 & 0xff), int(a >> 8 & 0xff), int(a & 0xff)};
    int difference = std::abs(rgb[0] - int(b >> 16 & 0xff)) + std::abs(rgb[1] - int(b >> 8 & 0xff)) +
                     std::abs(rgb[2] - int(b & 0xff));
    if (difference < kDifferent) return Seen::Same;
    if (!m_only_body) return Seen::Character;
    for (int c = 0; c < 3; ++c) {
      if (std::abs(rgb[c] - kBodyRgb[c]) > kBodyNear) return Seen::Other;
    }
    return Seen::Character;
  }

  bool inside_a_box(int x, int y) const {
    for (const Place& p : m_places) {
      if (p.x - m_left <= x && x <= p.x + m_right && p.y - m_top <= y && y <= p.y + m_bottom) return true;
    }
    return false;
  }

  // The character's pixels in one grab of the screen around the pointer's recent places; a grab
  // with some outside every box is reported.
  int check(const std::string& during) {
    read_configures();
    if (!m_reference || m_places.empty()) return 0;
    int x0 = m_width, y0 = m_height, x1 = 0, y1 = 0;
    for (const Place& p : m_places) {
      x0 = std::min(x0, p.x - kAround), y0 = std::min(y0, p.y - kAround);
      x1 = std::max(x1, p.x + kAround), y1 = std::max(y1, p.y + kAround);
    }
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, m_width), y1 = std::min(y1, m_height);
    if (x1 <= x0 || y1 <= y0) return 0;
    XImage* now = grab(x0, y0, x1 - x0, y1 - y0);
    if (!now) return 0;
    ++m_grabs;
    int count = 0, outside = 0, others = 0, first_x = 0, first_y = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        Seen what = seen(pixel(now, x - x0, y - y0), pixel(m_reference, x, y));
        if (what == Seen::Same) continue;
        bool inside = inside_a_box(x, y);
        if (what == Seen::Other) {
          others += !inside;
          continue;
        }
        ++count;
        if (inside) continue;
        if (outside++ == 0) first_x = x, first_y = y;
      }
    }
    // A few stray pixels are a compositor's blend at a window's edge, not a drawing.
    if (outside > kStrayPixels) {
      ++m_wrong;
      const Place& p = m_places.back();
      std::printf("displaced: %d pixels outside the box (the first at %d,%d) with the pointer at %d,%d, during \"%s\"\n",
                  outside, first_x, first_y, p.x, p.y, during.c_str());
      std::fflush(stdout);
      keep_shot(now, x0, y0);
    }
    if (m_always_present && count < kPresentPixels) {
      ++m_wrong;
      std::printf("vanished: %d pixels of the character with the pointer at %d,%d, during \"%s\"\n", count,
                  m_places.back().x, m_places.back().y, during.c_str());
      keep_shot(now, x0, y0);
    }
    m_most_others = std::max(m_most_others, others);
    XDestroyImage(now);
    return count;
  }

  // Resizes of unmanaged windows (the overlay; menus are mapped at their size and stay so). One
  // that moves the window's origin while the pointer stands still moves the window under a
  // character that stays; followed by another resize before the compositing manager has drawn
  // it, a compositor that learns of a size late (kwin) shows the old pixels at the new place.
  void read_configures() {
    while (XPending(m_display) > 0) {
      XEvent event;
      XNextEvent(m_display, &event);
      if (event.type != ConfigureNotify || !event.xconfigure.override_redirect) continue;
      const XConfigureEvent& c = event.xconfigure;
      auto now = Clock::now();
      auto [known, added] = m_geometries.try_emplace(c.window, Geometry{c.x, c.y, c.width, c.height, {}});
      Geometry& last = known->second;
      bool resized = !added && (last.width != c.width || last.height != c.height);
      if (resized) {
        ++m_resizes;
        if (last.origin_moved_at && now - *last.origin_moved_at < kCloseResizes) ++m_close_resizes;
        bool pointer_still = !m_places.empty() && now - m_places.back().at > kLag;
        bool origin_moved = c.x != last.x || c.y != last.y;
        last.origin_moved_at.reset();
        if (origin_moved && pointer_still) {
          ++m_origin_resizes;
          last.origin_moved_at = now;
        }
      }
      last.x = c.x, last.y = c.y, last.width = c.width, last.height = c.height;
    }
  }

  // The first few wrong grabs are kept, each beside the same part of the reference.
  void keep_shot(const XImage* image, int x0, int y0) {
    if (m_shots >= kShotsKept) return;
    std::string number = std::to_string(++m_shots);
    save(image, 0, 0, image->width, image->height, m_folder + "/wrong-" + number + ".ppm");
    save(m_reference, x0, y0, image->width, image->height, m_folder + "/reference-" + number + ".ppm");
  }

  static void save(const XImage* image, int x0, int y0, int width, int height, const std::string& path) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return;
    std::fprintf(out, "P6\n%d %d\n255\n", width, height);
    for (int y = y0; y < y0 + height; ++y) {
      for (int x = x0; x < x0 + width; ++x) {
        unsigned p = pixel(image, x, y);
        unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                static_cast<unsigned char>(p)};
        std::fwrite(rgb, 1, 3, out);
      }
    }
    std::fclose(out);
  }

  Display* m_display;
  std::string m_folder;
  Window m_root;
  int m_width = 0, m_height = 0;
  XImage* m_reference = nullptr;
  int m_left = 60, m_top = 60, m_right = 60, m_bottom = 60;
  bool m_only_body = false;
  bool m_always_present = false;
  int m_tolerated = 0;
  std::deque<Place> m_places;
  int m_grabs = 0, m_wrong = 0, m_shots = 0;
  int m_most_others = 0;  // the most pixels of particles and other windows in one grab
  struct Geometry {
    int x, y, width, height;
    std::optional<Clock::time_point> origin_moved_at;  // by the last resize, under a still pointer
  };
  std::unordered_map<Window, Geometry> m_geometries;
  int m_resizes = 0, m_origin_resizes = 0, m_close_resizes = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: screen_frames FOLDER < commands\n", stderr);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fputs("screen_frames: no X display\n", stderr);
    return 2;
  }
  Watcher watcher(display, argv[1]);
  int status = watcher.run(std::cin);
  XCloseDisplay(display);
  return status;
}
