/*
 * Checks the overlay window's rectangle, built from a pointer position and the extent the page
 * reports: the box around the pointer's pixel, joined with any particle box, then cut to the
 * monitor or reaching across seams to touching monitors of the same scale. With no extent
 * reported, the rectangle is the whole monitor. Also checks how an extent is read from a command's
 * JSON, and which page may set it.
 */
#include <gtest/gtest.h>

#include "lib/overlay_extent.h"
#include "test_app.h"

using glimra::OverlayExtent;
using glimra::OverlayRect;
using glimra::overlay_rect;
using glimra::parse_overlay_extent;
using glimra::testing::TestApp;
using shell::Json;

namespace {

// The monitor's left edge is at x = 1000, and every expected rectangle is in these global
// coordinates.
const shell::Monitor kMonitor{"m", {1000, 0}, {1600, 900}, 1.0};
const OverlayExtent::Around kAround{10, 20, 30, 40};

OverlayRect rect(int32_t x, int32_t y, uint32_t w, uint32_t h) { return OverlayRect{{x, y}, {w, h}}; }

}  // namespace

TEST(OverlayRect, IsTheCharactersBoxJoinedWithTheParticlesWithinTheMonitor) {
  struct Case {
    const char* what;
    double px, py;
    std::optional<OverlayExtent> extent;
    OverlayRect expected;
  };
  // Pointer 1500.7,300.2 floors to pixel 1500,300. Left 10 and top 20 give an origin of 1490,280;
  // width 10+30+1 = 41 and height 20+40+1 = 61 include the pixel itself. At 1003,5 the box starts
  // at 993,-15 and is cut to 1000,0, leaving width 1033-1000+1 = 34 and height 5+40+1 = 46. The
  // particle x of 100 lands at 1100, the monitor's 1000 plus 100.
  const Case cases[] = {
      {"nothing said yet: the monitor", 1500, 300, std::nullopt, rect(1000, 0, 1600, 900)},
      {"around the pointer's pixel", 1500.7, 300.2, OverlayExtent{kAround, {}}, rect(1490, 280, 41, 61)},
      {"cut at the monitor's top-left", 1003, 5, OverlayExtent{kAround, {}}, rect(1000, 0, 34, 46)},
      {"cut at the monitor's bottom-right", 2599, 899, OverlayExtent{kAround, {}}, rect(2589, 879, 11, 21)},
      {"particles left of and above it", 1500, 300, OverlayExtent{kAround, OverlayExtent::Box{100, -50, 200, 290}},
       rect(1100, 0, 431, 341)},
      {"particles off the monitor are cut", 1500, 300,
       OverlayExtent{kAround, OverlayExtent::Box{-5000, 100, 9000, 120}}, rect(1000, 100, 1600, 241)},
  };
  for (const auto& c : cases) EXPECT_EQ(overlay_rect({kMonitor}, kMonitor, c.px, c.py, c.extent), c.expected) << c.what;

  // On a monitor of scale 2 the page's CSS pixels are two physical pixels.
  const shell::Monitor scaled{"s", {0, 0}, {2880, 1800}, 2.0};
  // Left 10.25 CSS pixels is 20.5 physical, so the box starts at floor(379.5) = 379 and ends at
  // 400 + 2, giving width 24; a top of 0 and a bottom of 2 give height 3.
  EXPECT_EQ(overlay_rect({scaled}, scaled, 400, 400, OverlayExtent{{10.25, 0, 1, 1}, {}}), rect(379, 400, 24, 3));
}

// At a seam between monitors of one scale the window reaches across it, so the character is whole;
// where the scales differ, the page's pixels differ too and the window stays on its monitor.
TEST(OverlayRect, ReachesAcrossSeamsOnlyToMonitorsOfTheSameScale) {
  const shell::Monitor left{"l", {0, 0}, {1440, 900}, 1.0}, right{"r", {1440, 0}, {1440, 900}, 1.0};
  const shell::Monitor below{"b", {0, 900}, {1440, 900}, 1.0}, scaled{"s", {1440, 0}, {2880, 1800}, 2.0};
  const shell::Monitor far{"f", {5000, 0}, {1000, 900}, 1.0};
  const OverlayExtent around{kAround, {}};
  struct Case {
    const char* what;
    std::vector<shell::Monitor> monitors;
    const shell::Monitor& on;
    double px, py;
    OverlayRect expected;
  };
  // Across a seam to a monitor of the same scale, the full 41x61 box survives. With a scaled or
  // non-touching neighbour it stops at x 1440, leaving 1440-1420 = 20. At the right monitor's far
  // corner, 2880-2865 = 15 and 900-875 = 25 remain.
  const Case cases[] = {
      {"left of a seam to the right", {left, right}, left, 1430, 300, rect(1420, 280, 41, 61)},
      {"right of it", {left, right}, right, 1442, 300, rect(1432, 280, 41, 61)},
      {"above a seam below", {left, below}, left, 700, 880, rect(690, 860, 41, 61)},
      {"another scale: cut at the seam", {left, scaled}, left, 1430, 300, rect(1420, 280, 20, 61)},
      {"a monitor that does not touch", {left, far}, left, 1430, 300, rect(1420, 280, 20, 61)},
      {"the outer edge stays cut", {left, right}, right, 2875, 895, rect(2865, 875, 15, 25)},
  };
  for (const auto& c : cases) EXPECT_EQ(overlay_rect(c.monitors, c.on, c.px, c.py, around), c.expected) << c.what;
}

TEST(OverlayExtentArgs, ReadTheBoxAndRefuseWhatNoWindowCouldHold) {
  auto good = parse_overlay_extent(Json::parse(R"({"left":1,"top":2.5,"right":3,"bottom":4,"particles":[-5,6,7,8]})"));
  ASSERT_TRUE(good) << good.error().message;
  EXPECT_EQ(good.value(), (OverlayExtent{{1, 2.5, 3, 4}, OverlayExtent::Box{-5, 6, 7, 8}}));
  // Null particles are accepted and leave the extent with none.
  auto none = parse_overlay_extent(Json::parse(R"({"left":1,"top":2,"right":3,"bottom":4,"particles":null})"));
  ASSERT_TRUE(none);
  EXPECT_FALSE(none.value().particles);

  // Each bad case must name the field at fault: a missing or negative side, a string, a side far
  // too large for any window, a particle list of three, one whose first value exceeds its third, a
  // non-number, or an object where a list belongs.
  const struct {
    const char* args;
    const char* says;
  } bad[] = {
      {R"({"top":2,"right":3,"bottom":4})", "`left`"},
      {R"({"left":-1,"top":2,"right":3,"bottom":4})", "`left`"},
      {R"({"left":1,"top":"2","right":3,"bottom":4})", "`top`"},
      {R"({"left":1,"top":2,"right":1e300,"bottom":4})", "`right`"},
      {R"({"left":1,"top":2,"right":3,"bottom":4,"particles":[1,2,3]})", "`particles`"},
      {R"({"left":1,"top":2,"right":3,"bottom":4,"particles":[9,0,1,5]})", "`particles`"},
      {R"({"left":1,"top":2,"right":3,"bottom":4,"particles":[0,0,1,true]})", "`particles`"},
      {R"({"left":1,"top":2,"right":3,"bottom":4,"particles":{"x0":0}})", "`particles`"},
  };
  for (const auto& c : bad) {
    auto result = parse_overlay_extent(Json::parse(c.args));
    ASSERT_FALSE(result) << c.args;
    EXPECT_NE(result.error().message.find(c.says), std::string::npos) << result.error().message;
  }
}

TEST(OverlayExtentCommand, OnlyTheOverlayPageSetsItAndABadCallKeepsTheLastOne) {
  TestApp app;
  const char* args = R"({"left":1,"top":2,"right":3,"bottom":4,"particles":null})";
  // From the settings page the call is refused, and no extent is stored.
  EXPECT_NE(app.invoke("settings", "glimra_overlay_extent", args).find(",false,"), std::string::npos);
  EXPECT_FALSE(app.state->overlay_extent.get());

  // From the overlay page the call resolves; the later malformed call fails but leaves the stored
  // extent as it was.
  EXPECT_NE(app.invoke("overlay", "glimra_overlay_extent", args).find(",true,null)"), std::string::npos);
  EXPECT_NE(app.invoke("overlay", "glimra_overlay_extent", R"({"left":1})").find(",false,"), std::string::npos);
  ASSERT_TRUE(app.state->overlay_extent.get());
  EXPECT_EQ(app.state->overlay_extent.get().value(), (OverlayExtent{{1, 2, 3, 4}, {}}));
}
