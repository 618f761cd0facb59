// The overlay's own X window: what X and compositing managers read of it,
// when it is mapped, what a present puts on it, and its place at the top.
#include <gtest/gtest.h>

#include "x11/x11_test_support.h"

// After the test framework: Xlib's macros (None, Bool, ...) clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdint>
#include <optional>

#include "host/objc_runtime.h"
#include "host/x11/image_presenter.h"
#include "host/x11/overlay_stacking.h"
#include "host/x11/overlay_window.h"

namespace {

using glimra::x11_testing::Child;
using host::x11::ImagePresenter;
using host::x11::OverlayWindow;
using std::chrono::milliseconds;

// The accessibility bridge is turned off before GTK starts; true only when a private display
// exists and GTK could open it.
bool gtk_ready() {
  setenv("NO_AT_BRIDGE", "1", 1);
  setenv("GTK_A11Y", "none", 1);
  return glimra::x11_testing::private_display() && gtk_init_check(nullptr, nullptr);
}

// Runs GTK's main loop until pred holds or the time is up.
bool pump_until(const std::function<bool()>& pred, milliseconds limit = milliseconds(5000)) {
  // Each round drains every pending event before testing pred, then sleeps 5 ms, so pred sees
  // state after the loop has caught up.
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (pred()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    g_usleep(5000);
  }
}

// A look at the windows from a connection of the test's own, as another
// program (a compositing manager) has it.
struct Observer {
  // A second connection to the same display; its reads go through the server, so they show what
  // the overlay's connection has actually sent.
  Display* display = XOpenDisplay(nullptr);
  ~Observer() { XCloseDisplay(display); }

  XWindowAttributes attributes(Window window) {
    XWindowAttributes a{};
    XGetWindowAttributes(display, window, &a);
    return a;
  }
  // IsViewable needs the window and all its ancestors mapped.
  bool mapped(Window window) { return attributes(window).map_state == IsViewable; }
  std::vector<long> cardinals(Window window, const char* name, Atom type) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> values;
    // Reads at most 16 items; a missing property, another type or a format other than 32 leaves
    // the result empty. Xlib hands format-32 data back as longs.
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 16, False, type, &actual, &format,
                           &count, &after, &data) == Success &&
        data && format == 32) {
      auto* items = reinterpret_cast<long*>(data);
      values.assign(items, items + count);
    }
    if (data) XFree(data);
    return values;
  }
  // -1 when the call fails, 0 for an empty input shape, where clicks pass through.
  int input_rectangles(Window window) {
    int count = -1, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(display, window, ShapeInput, &count, &ordering);
    if (rects) XFree(rects);
    return count;
  }
  // The top unmanaged, viewable child of the root.
  Window topmost() {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window top = 0;
    // XQueryTree lists children bottom to top, so the last viewable InputOutput child is the top
    // one.
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
      for (unsigned i = 0; i < count; ++i) {
        if (mapped(children[i]) && attributes(children[i]).c_class == InputOutput) top = children[i];
      }
    }
    if (children) XFree(children);
    return top;
  }
  uint32_t pixel(Drawable drawable, int x, int y) {
    XImage* image = XGetImage(display, drawable, x, y, 1, 1, AllPlanes, ZPixmap);
    // On a failed read a fixed value comes back that no probe here expects, so the comparison
    // fails.
    if (!image) return 0xDEADBEEF;
    uint32_t value = uint32_t(XGetPixel(image, 0, 0));
    XDestroyImage(image);
    return value;
  }
};

std::unique_ptr<OverlayWindow> make_window() {
  auto made = OverlayWindow::create("Glimra overlay test");
  // On failure the error message is reported and nullptr returned, so callers assert on the
  // pointer.
  EXPECT_TRUE(made) << (made ? "" : made.error().message);
  return made ? std::move(made).value() : nullptr;
}

// A compositing manager of the test's own; xcompmgr draws no shadows unless asked.
void start_compositor(std::optional<Child>& compositor) { compositor.emplace(std::vector<std::string>{"xcompmgr"}); }

struct Image {
  cairo_surface_t* surface;
  // The surface is owned and destroyed with the Image.
  Image(int width, int height) : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)) {}
  ~Image() { cairo_surface_destroy(surface); }
  void fill(double r, double g, double b, double a) {
    cairo_t* cr = cairo_create(surface);
    // SOURCE replaces each pixel, alpha included, instead of blending over what was there, so a
    // translucent fill gives exact values.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, r, g, b, a);
    cairo_paint(cr);
    cairo_destroy(cr);
  }
};

TEST(OverlayWindow, IsAnUnmanagedClickThroughUnfocusableArgbPictureWithoutShadow) {
  if (!gtk_ready()) GTEST_SKIP() << "no Xvfb";
  auto window = make_window();
  ASSERT_TRUE(window);
  Observer x;
  Window id = window->xid();
  XWindowAttributes a = x.attributes(id);
  // Override-redirect leaves it unmanaged, depth 32 gives it an alpha channel, and the empty input
  // shape makes it click-through from creation.
  EXPECT_TRUE(a.override_redirect);
  EXPECT_EQ(a.depth, 32);
  EXPECT_EQ(a.map_state, IsUnmapped);
  EXPECT_EQ(x.input_rectangles(id), 0);

  Atom dnd = XInternAtom(x.display, "_NET_WM_WINDOW_TYPE_DND", False);
  EXPECT_EQ(x.cardinals(id, "_NET_WM_WINDOW_TYPE", XA_ATOM), std::vector<long>{long(dnd)});
  EXPECT_EQ(x.cardinals(id, "_COMPTON_SHADOW", XA_CARDINAL), std::vector<long>{0});
  EXPECT_EQ(x.cardinals(id, "_NET_WM_PID", XA_CARDINAL), std::vector<long>{long(getpid())});
  XWMHints* hints = XGetWMHints(x.display, id);
  ASSERT_NE(hints, nullptr);
  EXPECT_TRUE(hints->flags & InputHint);
  EXPECT_FALSE(hints->input);
  XFree(hints);
  XClassHint klass{};
  ASSERT_TRUE(XGetClassHint(x.display, id, &klass));
  EXPECT_STRNE(klass.res_class, "");
  XFree(klass.res_name);
  XFree(klass.res_class);
  char* name = nullptr;
  ASSERT_TRUE(XFetchName(x.display, id, &name));
  EXPECT_STREQ(name, "Glimra overlay test");
  XFree(name);

  // Xvfb's one monitor: unscaled, with no refresh rate of its own.
  EXPECT_EQ(window->scale_factor(), 1);
  // With no rate from the monitor the interval is 16666 µs, one sixtieth of a second.
  EXPECT_EQ(window->refresh_interval_us(), 16666);

  // Clicks reach the window only when it asks for them.
  window->set_click_through(false);
  // Synced on the window's own connection so the shape change reaches the server before the
  // observer reads it.
  XSync(window->display(), False);
  EXPECT_EQ(x.input_rectangles(id), 1);
  window->set_click_through(true);
  XSync(window->display(), False);
  EXPECT_EQ(x.input_rectangles(id), 0);

  // A handle is an OverlayWindow only while one lives there.
  // Kept as a number: only its value is looked up once the window is gone.
  volatile std::uintptr_t handle = reinterpret_cast<std::uintptr_t>(window.get());
  // from_handle finds the window only while it lives; a GTK window handle and the handle of a
  // destroyed overlay both give nullptr.
  EXPECT_EQ(OverlayWindow::from_handle(reinterpret_cast<void*>(handle)), window.get());
  GtkWidget* gtk_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  EXPECT_EQ(OverlayWindow::from_handle(gtk_window), nullptr);
  gtk_widget_destroy(gtk_window);
  window.reset();
  EXPECT_EQ(OverlayWindow::from_handle(reinterpret_cast<void*>(handle)), nullptr);
}

TEST(OverlayWindow, IsMappedOnlyWhileACompositingManagerRuns) {
  if (!gtk_ready()) GTEST_SKIP() << "no Xvfb";
  auto window = make_window();
  ASSERT_TRUE(window);
  Observer x;
  Window id = window->xid();

  window->show();
  // Without a compositing manager show() does not map it; the 300 ms wait is expected to run out.
  EXPECT_FALSE(pump_until([&] { return x.mapped(id); }, milliseconds(300)));
  EXPECT_FALSE(window->visible());

  std::optional<Child> compositor;
  start_compositor(compositor);
  ASSERT_TRUE(pump_until([&] { return window->composited() && x.mapped(id); })) << "mapped once one starts";
  EXPECT_TRUE(window->visible());

  compositor.reset();
  // Stopping the manager unmaps it, and the next manager maps it again while it is shown.
  ASSERT_TRUE(pump_until([&] { return !window->composited() && !x.mapped(id); })) << "unmapped when it stops";

  start_compositor(compositor);
  ASSERT_TRUE(pump_until([&] { return x.mapped(id); })) << "back with the next one";

  window->hide();
  ASSERT_TRUE(pump_until([&] { return !x.mapped(id); }));
  compositor.reset();
  // Waits for the overlay to notice the manager is gone, without asserting, so the next start is
  // seen as a new one.
  pump_until([&] { return !window->composited(); });
  start_compositor(compositor);
  EXPECT_FALSE(pump_until([&] { return x.mapped(id); }, milliseconds(500))) << "a hidden window stays hidden";
}

TEST(OverlayWindow, APresentPutsTheDamagedPixelsAndTheWholeImageAfterAResizeOrAMap) {
  if (!gtk_ready()) GTEST_SKIP() << "no Xvfb";
  std::optional<Child> compositor;
  // Started first so show() maps the window.
  start_compositor(compositor);
  auto window = make_window();
  ASSERT_TRUE(window);
  Observer x;
  Window id = window->xid();
  window->resize(40, 30);
  window->move(100, 80);
  Image image(40, 30);
  image.fill(1, 0, 0, 1);
  window->present(image.surface, {{0, 0, 1, 1}});  // kept for the map
  window->show();
  ASSERT_TRUE(pump_until([&] { return x.mapped(id); }));
  constexpr uint32_t kRed = 0xFFFF0000, kHalfBlue = 0x80000080;
  // Only a 1×1 rectangle was damaged, so a red far corner shows the map put the whole image.
  ASSERT_TRUE(pump_until([&] { return x.pixel(id, 39, 29) == kRed; })) << "the map puts the whole image";

  image.fill(0, 0, 1, 0.5);  // premultiplied: 0x80000080
  // Damage is clipped to the window: the second rectangle covers only pixel 0,0 and the third only
  // 38..39 by 28..29, while the first covers 10..13 by 5..7.
  window->present(image.surface, {{10, 5, 4, 3}, {-5, -5, 6, 6}, {38, 28, 10, 10}});
  XSync(window->display(), False);
  struct Probe {
    int x, y;
    uint32_t expected;
  };
  // Probes one pixel inside and one beside each clipped rectangle, plus 20,20, which no rectangle
  // reached.
  for (Probe p : {Probe{10, 5, kHalfBlue}, Probe{13, 7, kHalfBlue}, Probe{14, 7, kRed}, Probe{13, 8, kRed},
                  Probe{0, 0, kHalfBlue}, Probe{1, 1, kRed}, Probe{39, 29, kHalfBlue},
                  Probe{37, 29, kRed}, Probe{20, 20, kRed}}) {
    EXPECT_EQ(x.pixel(id, p.x, p.y), p.expected) << p.x << "," << p.y;
  }

  image.fill(0, 1, 0, 1);
  window->present(image.surface, {});
  XSync(window->display(), False);
  // An empty damage list puts nothing, so the earlier red stays.
  EXPECT_EQ(x.pixel(id, 20, 20), kRed) << "no damage, nothing put";

  window->resize(20, 20);
  Image small(20, 20);
  small.fill(0, 1, 0, 1);
  window->present(small.surface, {{0, 0, 1, 1}});
  XSync(window->display(), False);
  EXPECT_EQ(x.pixel(id, 19, 19), 0xFF00FF00u) << "a resize puts the whole image";

  // A frame drawn before a resize covers only part of the window: the first
  // one of the new size still puts all of it.
  window->resize(60, 60);
  // This 20×20 frame does not fit the new 60×60 size, so the next frame must still put all of it.
  window->present(small.surface, {{0, 0, 1, 1}});
  Image large(60, 60);
  large.fill(0, 0, 1, 1);
  window->present(large.surface, {{0, 0, 1, 1}});
  XSync(window->display(), False);
  EXPECT_EQ(x.pixel(id, 59, 59), 0xFF0000FFu);
}

// Both ways of putting an image on the server give the same exact pixels,
// premultiplied alpha and byte order included.
TEST(ImagePresenter, PutsExactlyTheGivenRectanglesByEitherMethod) {
  if (!gtk_ready()) GTEST_SKIP() << "no Xvfb";
  Display* display = XOpenDisplay(nullptr);
  XVisualInfo info{};
  // The presenter needs a 32-bit TrueColor visual to match the depth-32 pixmap.
  ASSERT_TRUE(XMatchVisualInfo(display, DefaultScreen(display), 32, TrueColor, &info));
  Observer x;
  for (auto method : {ImagePresenter::Method::PutImage, ImagePresenter::Method::SharedMemory}) {
    SCOPED_TRACE(method == ImagePresenter::Method::PutImage ? "XPutImage" : "MIT-SHM");
    Pixmap target = XCreatePixmap(display, DefaultRootWindow(display), 30, 20, 32);
    Image before(30, 20);
    before.fill(0, 0, 0, 0);
    Image image(30, 20);
    image.fill(0.2, 0.4, 0.6, 0.8);
    {
      ImagePresenter presenter(display, target, info.visual, method);
      EXPECT_EQ(presenter.method(), method);
      // The whole pixmap is cleared to zero first, so every pixel outside the two rectangles reads
      // 0.
      presenter.put(before.surface, {{0, 0, 30, 20}});
      // The rectangles cover 2..6 by 3..6 and 25..29 by 15..19; the probes check corners inside
      // and the pixel just past each edge.
      presenter.put(image.surface, {{2, 3, 5, 4}, {25, 15, 5, 5}});
      XSync(display, False);
    }
    // The first pixel as cairo stores it, a native 32-bit premultiplied ARGB word, is the exact
    // value expected on the server.
    uint32_t painted = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(image.surface))[0];
    // Alpha 0.8 of 255 is 204, 0xCC.
    EXPECT_EQ(painted >> 24, 0xCCu);
    for (auto [px, py, in] : {std::tuple{2, 3, true}, {6, 6, true}, {7, 6, false}, {6, 7, false}, {29, 19, true},
                              {24, 19, false}, {0, 0, false}}) {
      EXPECT_EQ(x.pixel(target, px, py), in ? painted : 0u) << px << "," << py;
    }
    XFreePixmap(display, target);
  }

  // The automatic choice goes by the damaged area.
  Pixmap large = XCreatePixmap(display, DefaultRootWindow(display), 260, 200, 32);
  {
    Image image(260, 200);
    image.fill(0, 1, 0, 1);
    // A 10×10 damage is put by XPutImage, the full 260×200 one by shared memory.
    ImagePresenter presenter(display, large, info.visual, ImagePresenter::Method::Auto);
    presenter.put(image.surface, {{0, 0, 10, 10}});
    EXPECT_EQ(presenter.last_put(), ImagePresenter::Method::PutImage);
    presenter.put(image.surface, {{0, 0, 260, 200}});
    EXPECT_EQ(presenter.last_put(), ImagePresenter::Method::SharedMemory);
    XSync(display, False);
    EXPECT_EQ(x.pixel(large, 259, 199), 0xFF00FF00u);
  }
  XFreePixmap(display, large);
  XCloseDisplay(display);
}

// The overlay at the top, whichever kind of window it is: raised again over
// a window mapped above it, never over a screen locker, and seen at the
// pointer only where nothing stands above it and no screen saver runs.
TEST(OverlayStacking, KeepsEitherKindOfOverlayOnTopButUnderALocker) {
  if (!gtk_ready()) GTEST_SKIP() << "no Xvfb";
  std::optional<Child> compositor;
  start_compositor(compositor);
  Observer x;
  // Waits until GDK itself sees the compositing manager, since both kinds of overlay depend on it.
  ASSERT_TRUE(pump_until([] { return gdk_screen_is_composited(gdk_screen_get_default()); }));

  struct Overlay {
    void* handle;
    Window xid;
    std::function<void()> destroy;
  };
  auto overlay_window = [] {
    // Released from its unique_ptr so the Overlay's destroy function owns it.
    auto* window = make_window().release();
    window->resize(40, 40);
    window->show();
    return Overlay{window, window->xid(), [window] { delete window; }};
  };
  auto gtk_window = [] {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_resize(GTK_WINDOW(window), 40, 40);
    // Realized so its GDK window, and with it an X id, exists.
    gtk_widget_realize(window);
    gtk_widget_show(window);
    return Overlay{window, gdk_x11_window_get_xid(gtk_widget_get_window(window)), [window] {
                     gtk_widget_destroy(window);
                   }};
  };
  using Make = Overlay (*)();
  for (auto [kind, make] : {std::pair<const char*, Make>{"OverlayWindow", overlay_window},
                            std::pair<const char*, Make>{"GtkWindow", gtk_window}}) {
    SCOPED_TRACE(kind);
    Overlay overlay = make();
    // The same calls go to either kind of handle: a high level and ignored mouse events, which the
    // empty input shape checked below reflects.
    host::objc_msgSend_void_NSInteger(overlay.handle, host::sel_registerName("setLevel:"), 1000);
    host::objc_msgSend_void_BOOL(overlay.handle, host::sel_registerName("setIgnoresMouseEvents:"), host::YES);
    auto on_active_space = [&] {
      return host::objc_msgSend_BOOL(overlay.handle, host::sel_registerName("isOnActiveSpace")) == host::YES;
    };
    // The shared stacking object must take the handle before it keeps that window on top.
    ASSERT_TRUE(host::x11::OverlayStacking::instance().adopted(overlay.handle));
    ASSERT_TRUE(pump_until([&] { return x.mapped(overlay.xid); }));
    EXPECT_EQ(x.input_rectangles(overlay.xid), 0);

    Window menu = XCreateSimpleWindow(x.display, DefaultRootWindow(x.display), 0, 0, 200, 200, 0, 0, 0);
    XSetWindowAttributes unmanaged{};
    unmanaged.override_redirect = True;
    XChangeWindowAttributes(x.display, menu, CWOverrideRedirect, &unmanaged);
    XMapRaised(x.display, menu);
    XSync(x.display, False);
    // The menu is mapped raised above the overlay; the overlay is expected back on top.
    EXPECT_TRUE(pump_until([&] { return x.topmost() == overlay.xid; })) << "raised again over a new window";

    Screen* screen = DefaultScreenOfDisplay(x.display);
    Window locker = XCreateSimpleWindow(x.display, DefaultRootWindow(x.display), 0, 0, unsigned(WidthOfScreen(screen)),
                                        unsigned(HeightOfScreen(screen)), 0, 0, 0);
    XChangeWindowAttributes(x.display, locker, CWOverrideRedirect, &unmanaged);
    XMapRaised(x.display, locker);
    XSync(x.display, False);
    // A full-screen window holding the keyboard grab is what the overlay must stay under.
    ASSERT_EQ(XGrabKeyboard(x.display, locker, False, GrabModeAsync, GrabModeAsync, CurrentTime), GrabSuccess);
    XSync(x.display, False);
    EXPECT_FALSE(pump_until([&] { return x.topmost() == overlay.xid; }, milliseconds(1500))) << "never over a locker";
    // While the locker runs the overlay is not reported on the active space.
    EXPECT_FALSE(on_active_space());

    XUngrabKeyboard(x.display, CurrentTime);
    XDestroyWindow(x.display, locker);
    XDestroyWindow(x.display, menu);
    XSync(x.display, False);
    EXPECT_TRUE(pump_until([&] { return on_active_space(); }));

    XForceScreenSaver(x.display, ScreenSaverActive);
    XSync(x.display, False);
    // A forced screen saver also hides the overlay from the active space until it is reset.
    EXPECT_TRUE(pump_until([&] { return !on_active_space(); })) << "not seen while the screen saver runs";
    XForceScreenSaver(x.display, ScreenSaverReset);
    XSync(x.display, False);
    EXPECT_TRUE(pump_until([&] { return on_active_space(); })) << "seen again once it stops";
    overlay.destroy();
    // A short pump lets the destruction be processed before the next kind of overlay is made.
    pump_until([] { return false; }, milliseconds(50));
  }
}

}  // namespace
