// The overlay's place in the stacking order: when it raises itself over the
// window above it, and how it reads a window's workspace.
#include <gtest/gtest.h>

#include "x11/x11_test_support.h"

// After the test framework: Xlib's macros (None, Bool, ...) clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "host/x11/overlay_stacking.h"
#include "host/x11/raise_policy.h"

namespace {

using host::x11::RaisePolicy;
using std::chrono::milliseconds;

TEST(RaisePolicy, RaisesOverNewWindowsAndGivesWayToOneThatKeepsComingBack) {
  RaisePolicy policy;
  auto t = RaisePolicy::Clock::time_point{} + std::chrono::hours(1);
  constexpr unsigned long kMenu = 1, kFighter = 2, kTooltip = 3;

  EXPECT_TRUE(policy.may_raise_over(kMenu, t));
  // A window that is back above the overlay three times within two seconds
  // keeps itself on top: the fourth time the overlay gives way.
  EXPECT_TRUE(policy.may_raise_over(kFighter, t + milliseconds(10)));
  EXPECT_TRUE(policy.may_raise_over(kFighter, t + milliseconds(60)));
  EXPECT_TRUE(policy.may_raise_over(kFighter, t + milliseconds(110)));
  EXPECT_FALSE(policy.may_raise_over(kFighter, t + milliseconds(160)));
  EXPECT_TRUE(policy.yielding_to(kFighter, t + milliseconds(9000)));
  EXPECT_FALSE(policy.may_raise_over(kFighter, t + milliseconds(9000)));
  // Others are still raised over meanwhile.
  EXPECT_TRUE(policy.may_raise_over(kTooltip, t + milliseconds(200)));
  // After the pause the overlay tries again.
  EXPECT_TRUE(policy.may_raise_over(kFighter, t + milliseconds(10200)));

  // Once the fighter is gone and comes back, it starts afresh.
  policy.forget(kFighter);
  EXPECT_FALSE(policy.yielding_to(kFighter, t + milliseconds(10300)));
}

TEST(RaisePolicy, RaisesAFewTimesASecondAtMostWhateverTheWindowsDo) {
  RaisePolicy policy;
  auto t = RaisePolicy::Clock::time_point{} + std::chrono::hours(1);
  int raises = 0;
  // A thousand new windows, each above the overlay once, within one second.
  for (unsigned long window = 1; window <= 1000; ++window) {
    if (policy.may_raise_over(window, t + milliseconds(window))) ++raises;
  }
  EXPECT_LE(raises, 20);
  EXPECT_GE(raises, 5);
  // The table of windows stays small as they come and go.
  for (unsigned long window = 1; window <= 1000; ++window) {
    policy.may_raise_over(window, t + std::chrono::seconds(10) + milliseconds(window * 5));
  }
  EXPECT_LT(policy.tracked_windows(), 100u);
}

TEST(WorkspaceProperty, AStickyWindowReadsAsAllWorkspaces) {
  GLIMRA_REQUIRE_DISPLAY();
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
  Atom desktop = XInternAtom(display, "_NET_WM_DESKTOP", False);

  struct Row {
    long stored;
    unsigned long read;
  };
  for (Row row : {Row{0xFFFFFFFFl, 0xFFFFFFFFul}, Row{2, 2}, Row{0, 0}}) {
    long item = row.stored;
    XChangeProperty(display, window, desktop, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&item), 1);
    XSync(display, False);
    unsigned long value = 12345;
    ASSERT_TRUE(host::x11::read_cardinal32(display, window, "_NET_WM_DESKTOP", value));
    EXPECT_EQ(value, row.read) << "stored " << row.stored;
  }
  XDeleteProperty(display, window, desktop);
  unsigned long value = 0;
  EXPECT_FALSE(host::x11::read_cardinal32(display, window, "_NET_WM_DESKTOP", value));
  XDestroyWindow(display, window);
  XCloseDisplay(display);
}

}  // namespace
