#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "lib/cursor_tracker.h"
#include "lib/switch.h"
#include "platform/macos/overlay_level.h"
#include "test_app.h"

using glimra::CursorTracker;
using glimra::testing::TestApp;
using shell::Json;

namespace {

const shell::Monitor kLeft{"left", {0, 0}, {1920, 1080}, 1.0};
const shell::Monitor kRight{"right", {1920, 0}, {2880, 1800}, 2.0};

struct TrackerTest : ::testing::Test {
  void SetUp() override {
    app.platform->monitors = {kLeft, kRight};
    app.platform->log.clear();
    app.platform->emitted.clear();
    glimra::OVERLAY_ON_ACTIVE_SPACE.store(true);
  }
  void tick_at(double x, double y) {
    app.platform->cursor = {x, y};
    tracker.tick();
    app.platform->pump();
  }
  std::vector<std::string> placements() const {
    std::vector<std::string> out;
    for (const auto& entry : app.platform->log) {
      if (entry.rfind("set_position", 0) == 0 || entry.rfind("set_size", 0) == 0) out.push_back(entry);
    }
    return out;
  }
  std::size_t monitor_queries() const {
    return std::size_t(std::count(app.platform->log.begin(), app.platform->log.end(), "available_monitors"));
  }
  std::size_t level_applies() const {
    return std::size_t(std::count(app.platform->log.begin(), app.platform->log.end(), "native_window overlay"));
  }

  TestApp app;
  CursorTracker tracker{app.handle()};
};

}  // namespace

TEST_F(TrackerTest, ThePointerOnASecondScaledMonitorMovesTheOverlayOnceAndScalesThePosition) {
  tick_at(1920 + 200, 50);
  tick_at(1920 + 201, 50);
  EXPECT_EQ(placements(), (std::vector<std::string>{"set_position overlay 1920,0", "set_size overlay 2880x1800"}));
  auto cursors = app.platform->emitted_payloads("cursor");
  ASSERT_EQ(cursors.size(), 2u);
  EXPECT_EQ(cursors[0].dump(), R"({"ox":0.0,"oy":0.0,"x":100.0,"y":25.0})");
  EXPECT_EQ(cursors[1].dump(), R"({"ox":0.0,"oy":0.0,"x":100.5,"y":25.0})");
}

// A part of the screen no listed monitor covers (a split GDK does not know): the character cannot
// be drawn there, so the system pointer is, until the pointer is back on a monitor.
TEST_F(TrackerTest, APointerOutsideEveryMonitorUsesTheFirstAndShowsTheSystemPointer) {
  host::sim::reset_cursor();
  tick_at(10, 10);
  EXPECT_EQ(host::sim::hide_count(), 1);
  app.platform->log.clear();
  tick_at(-300, 2000);
  EXPECT_EQ(host::sim::hide_count(), 0);
  EXPECT_TRUE(placements().empty());  // still the first monitor
  EXPECT_EQ(app.platform->emitted_payloads("cursor")[1].dump(), R"({"ox":0.0,"oy":0.0,"x":-300.0,"y":2000.0})");
  tick_at(10, 10);
  EXPECT_EQ(host::sim::hide_count(), 1);
}

TEST_F(TrackerTest, MonitorEdgesBelongToTheMonitorOnTheirRight) {
  tick_at(1919.5, 10);
  tick_at(1920, 10);
  EXPECT_EQ(placements().size(), 4u);  // left, then right
  EXPECT_EQ(app.platform->emitted_payloads("cursor")[1].dump(), R"({"ox":0.0,"oy":0.0,"x":0.0,"y":5.0})");
}

TEST_F(TrackerTest, RefreshesMonitorsEvery60CountedTicksAndReappliesTheLevelEvery15) {
  for (int i = 0; i < 61; ++i) tick_at(10, 10);
  EXPECT_EQ(monitor_queries(), 2u);  // ticks 0 and 60
  // ticks 0, 15, 30, 45, 60, plus the placement on tick 0
  EXPECT_EQ(level_applies(), 6u);
  EXPECT_EQ(tracker.counted_ticks(), 61u);
}

TEST_F(TrackerTest, AnEmptyOrFailedMonitorAnswerKeepsTheOldList) {
  tick_at(10, 10);
  app.platform->monitors.clear();
  for (int i = 0; i < 60; ++i) tick_at(10, 10);  // tick 60 asks and gets nothing
  app.platform->monitors_error = "gone";
  for (int i = 0; i < 60; ++i) tick_at(10, 10);
  EXPECT_EQ(app.platform->emitted_payloads("cursor").size(), 121u);
  EXPECT_EQ(placements().size(), 2u);
}

TEST_F(TrackerTest, WithNoMonitorsYetItAsksEveryTickSendsNothingAndKeepsThePointer) {
  host::sim::reset_cursor();
  app.platform->monitors.clear();
  for (int i = 0; i < 3; ++i) tick_at(10, 10);
  EXPECT_EQ(monitor_queries(), 3u);
  EXPECT_TRUE(app.platform->emitted_payloads("cursor").empty());
  EXPECT_EQ(host::sim::hide_count(), 0);
}

TEST_F(TrackerTest, APointerErrorEndsTheTickWithoutARequestOrEvent) {
  app.platform->cursor_error = "no pointer";
  tick_at(10, 10);
  EXPECT_TRUE(placements().empty());
  EXPECT_TRUE(app.platform->emitted_payloads("cursor").empty());
  app.platform->cursor_error.reset();
  tick_at(10, 10);
  EXPECT_EQ(placements().size(), 2u);
}

TEST_F(TrackerTest, OffPeriodsAreNotCountedAndTheStateSurvivesThem) {
  tick_at(10, 10);
  glimra::set_enabled(app.handle(), false);
  app.platform->emitted.clear();
  for (int i = 0; i < 100; ++i) tick_at(2000, 10);
  EXPECT_EQ(tracker.counted_ticks(), 1u);
  EXPECT_TRUE(app.platform->emitted_payloads("cursor").empty());
  glimra::set_enabled(app.handle(), true);
  app.platform->log.clear();
  tick_at(10, 10);
  EXPECT_TRUE(placements().empty());  // same monitor as before the off period
  EXPECT_EQ(app.platform->emitted_payloads("cursor").size(), 1u);
}

// Once the page has said what it draws, the window is that box at the pointer: it moves with the
// pointer, is resized only when the box changes, and the page hears where the window is.
TEST_F(TrackerTest, TheWindowFollowsThePointerWithTheBoxThePageNeeds) {
  app.state->overlay_extent.set({{10, 20, 30, 40}, std::nullopt});
  tick_at(500, 300);
  tick_at(505.5, 300);
  tick_at(505.5, 300);
  // A new place is handed over whole, with its size, and the page host takes what changed.
  EXPECT_EQ(placements(), (std::vector<std::string>{"set_position overlay 490,280", "set_size overlay 41x61",
                                                    "set_position overlay 495,280", "set_size overlay 41x61"}));
  auto cursors = app.platform->emitted_payloads("cursor");
  ASSERT_EQ(cursors.size(), 3u);
  EXPECT_EQ(cursors[1].dump(), R"({"ox":495.0,"oy":280.0,"x":505.5,"y":300.0})");

  // Particles in flight widen it; on a scaled monitor the box is scaled and the level applied again.
  app.state->overlay_extent.set({{10, 20, 30, 40}, glimra::OverlayExtent::Box{100, 0, 700, 100}});
  app.platform->log.clear();
  tick_at(1920 + 200, 50);
  EXPECT_EQ(placements(), (std::vector<std::string>{"set_position overlay 2100,0", "set_size overlay 1220x200"}));
  EXPECT_EQ(level_applies(), 1u);
  EXPECT_EQ(app.platform->emitted_payloads("cursor").back().dump(), R"({"ox":90.0,"oy":0.0,"x":100.0,"y":25.0})");
}

TEST_F(TrackerTest, HidesOnlyAVisiblePointerAndShowsItOffTheActiveWorkspace) {
  host::sim::reset_cursor();
  tick_at(10, 10);
  tick_at(10, 10);
  EXPECT_EQ(host::sim::hide_count(), 1);
  glimra::OVERLAY_ON_ACTIVE_SPACE.store(false);
  tick_at(10, 10);
  EXPECT_EQ(host::sim::hide_count(), 0);
  tick_at(10, 10);
  EXPECT_EQ(host::sim::hide_count(), 0);
  glimra::OVERLAY_ON_ACTIVE_SPACE.store(true);
  tick_at(10, 10);
  EXPECT_EQ(host::sim::hide_count(), 1);
}

TEST_F(TrackerTest, ASwitchOffRacingTheHideLeavesThePointerVisibleInEitherOrder) {
  // The tracker has passed its gate; the switch-off lands just before its hide
  // is counted (the tracker's re-check must undo the hide) or just after it
  // (the switch-off's own restore undoes it).
  for (auto* set_action : {&host::sim::set_before_hide, &host::sim::set_after_hide}) {
    glimra::set_enabled(app.handle(), true);
    host::sim::reset_cursor();  // switched on with the pointer visible: the tick hides it
    bool switched = false;
    (*set_action)([&] {
      if (switched) return;
      switched = true;
      glimra::set_enabled(app.handle(), false);
    });
    tick_at(10, 10);
    (*set_action)(nullptr);
    EXPECT_TRUE(switched);
    EXPECT_EQ(host::CGCursorIsVisible(), true) << (set_action == &host::sim::set_before_hide ? "before" : "after");
    EXPECT_FALSE(app.state->enabled.load());
  }
}

TEST(CursorPayload, NumbersInShortestFormWithIntegralDotZeroAndNonFiniteAsNull) {
  EXPECT_EQ(glimra::cursor_payload(412.5, 88, 400, 60.25).dump(), R"({"ox":400.0,"oy":60.25,"x":412.5,"y":88.0})");
  EXPECT_EQ(glimra::cursor_payload(0.1 + 0.2, -0.0, 0, 0).dump(),
            R"({"ox":0.0,"oy":0.0,"x":0.30000000000000004,"y":-0.0})");
  EXPECT_EQ(glimra::cursor_payload(std::numeric_limits<double>::infinity(), std::nan(""), 0, 0).dump(),
            R"({"ox":0.0,"oy":0.0,"x":null,"y":null})");
}

// A pointer at rest is told every tick all the same, but a "cursor" that repeats the last one
// rides on the main loop's next wake-up instead of causing one, a few in a row at most; a move
// wakes it at once.
TEST_F(TrackerTest, ARepeatedPositionWaitsForTheLoopsNextWakeUpAndAMoveDoesNot) {
  tick_at(100, 100);  // places the overlay, and tells the page with a task that wakes the loop
  auto& platform = *app.platform;
  // The posts of the tick's "cursor": the level's re-apply, four times a second, is a task of its own.
  auto tick_counting = [&](double x, double y) {
    int h = platform.hurried_posts, u = platform.unhurried_posts;
    auto levels = level_applies();
    tick_at(x, y);
    return std::pair{platform.hurried_posts - h - int(level_applies() - levels), platform.unhurried_posts - u};
  };
  for (int i = 0; i < glimra::kMaxUnhurriedCursorsInRow; ++i) EXPECT_EQ(tick_counting(100, 100), std::pair(0, 1)) << i;
  EXPECT_EQ(tick_counting(100, 100), std::pair(1, 0));  // then one wakes it, lest a still loop never hear
  EXPECT_EQ(tick_counting(100, 100), std::pair(0, 1));
  EXPECT_EQ(tick_counting(101, 100), std::pair(1, 0));
  EXPECT_EQ(tick_counting(101, 100), std::pair(0, 1));
  EXPECT_EQ(platform.emitted_payloads("cursor").size(), 1u + glimra::kMaxUnhurriedCursorsInRow + 4u);
}
