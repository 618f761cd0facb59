// Hostile input from the pages, pages whose web process ends, and event storms.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "lib/cursor_tracker.h"
#include "lib/switch.h"
#include "platform/macos/overlay_level.h"
#include "shell/core.h"
#include "shell/page_recovery.h"
#include "test_app.h"

using glimra::testing::TestApp;
using shell::Json;
using ::testing::HasSubstr;

namespace {

// A call counts as resolved when its settle text holds `,true,`; a refused call carries `,false,`
// in that place instead, as the extent command test checks.
bool resolved(const std::string& settle) { return settle.find(",true,") != std::string::npos; }

// Builds depth opening brackets followed by as many closing ones, so nested(3) is `[[[]]]`, a
// valid JSON array nested depth levels deep.
std::string nested(int depth) { return std::string(std::size_t(depth), '[') + std::string(std::size_t(depth), ']'); }

// --- the switch -------------------------------------------------------------

TEST(Faults, AnyRunOfSwitchOnsEndsWithAVisiblePointerAtOffAndQuit) {
  // Each case is a run of switch-ons, then either the quit command or a single switch-off.
  struct Case {
    int ons;
    bool quit;
  };
  // Runs of 8, 20 and 1 switch-ons ended by an off, and 9 ended by a quit, must all leave no hide
  // outstanding. Repeated ons therefore may not stack hides that the ending fails to undo.
  for (Case c : {Case{8, false}, Case{20, false}, Case{9, true}, Case{1, false}}) {
    SCOPED_TRACE(std::to_string(c.ons) + (c.quit ? " then quit" : " then off"));
    // A fresh TestApp per case, so each run starts from that app's own start-up switch-on.
    TestApp app;
    for (int i = 0; i < c.ons; ++i) glimra::set_enabled(app.handle(), true);
    if (c.quit) {
      // Quit goes through the settings page's command rather than set_enabled, so the quit path
      // must give the pointer back too.
      app.invoke("settings", "glimra_quit");
    } else {
      glimra::set_enabled(app.handle(), false);
    }
    // Both checks must hold: no hide left standing in the simulation, and the pointer reported
    // visible.
    EXPECT_EQ(host::sim::hide_count(), 0);
    EXPECT_TRUE(host::CGCursorIsVisible());
  }
}

TEST(Faults, AFewSwitchOnsStillCostEightShowsAtOff) {
  TestApp app;  // the start-up switch-on is one hide
  glimra::set_enabled(app.handle(), true);
  // Shows are counted from here, so only the ones the off issues are measured.
  int shows = app.show_calls();
  glimra::set_enabled(app.handle(), false);
  // The off issues eight shows even though only two hides were made: the start-up one and the one
  // just above.
  EXPECT_EQ(app.show_calls() - shows, 8);
  EXPECT_EQ(app.hide_calls(), 2);
}

// --- page messages ----------------------------------------------------------

TEST(Faults, PageMessagesBeyondTheBoundsAreRefusedWithTheInvalidArgumentAnswer) {
  struct Case {
    std::string payload;
    std::string why;  // empty: accepted
  };
  // A JSON string of 1 << 20 = 1048576 'a' characters plus its quotes, so the whole message is
  // past the 1 MiB bound.
  std::string big = "\"" + std::string(std::size_t(1) << 20, 'a') + "\"";
  // 150000 and 65 levels are past the 64-level bound. 62 levels stay inside it even after the
  // envelope object adds one. A thousand brackets inside a string are text, not nesting.
  for (const Case& c : {Case{nested(150000), "nested deeper than 64 levels"}, Case{nested(65), "nested deeper than 64"},
                        Case{big, "larger than 1 MiB"}, Case{nested(62), ""},
                        Case{"\"" + std::string(1000, '[') + "\"", ""}}) {
    SCOPED_TRACE(c.why.empty() ? "accepted" : c.why);
    TestApp app;
    // The payload sits inside the emit's argument object, which adds one level to its depth.
    std::string settle = app.invoke("settings", "shell:event|emit", R"({"event":"setting","payload":)" + c.payload + "}");
    if (c.why.empty()) {
      EXPECT_TRUE(resolved(settle)) << settle.substr(0, 200);
    } else {
      // A refusal must name both the command and the `args` argument, followed by the reason the
      // case expects.
      EXPECT_THAT(settle, HasSubstr("invalid argument `args` for command `shell:event|emit`: " + c.why));
    }
  }
}

TEST(Faults, PagesMayNotEmitTheEventsOnlyTheProgramSends) {
  // These names are reserved for the program, so a page's emit and emit_to must both be refused
  // with a message naming the event.
  for (const char* name : {"enabled", "cursor", "input", "sys", "fg-window", "media"}) {
    SCOPED_TRACE(name);
    TestApp app;
    // The overlay listens first, so an emit that wrongly got through would show up in emitted.
    app.invoke("overlay", "shell:event|listen", std::string(R"({"event":")") + name + "\"}");
    // Cleared so that only emits caused by the settings page's attempts below are counted.
    app.platform->emitted.clear();
    for (const char* command : {"shell:event|emit", "shell:event|emit_to"}) {
      std::string settle = app.invoke(
          "settings", command, std::string(R"({"target":"overlay","event":")") + name + R"(","payload":false})");
      EXPECT_THAT(settle, HasSubstr(std::string("`") + name + "` is sent by the program only"));
    }
    EXPECT_TRUE(app.platform->emitted.empty());
  }
  // As a control, an ordinary event name from the same page still resolves, which shows the
  // refusals above are about the names and not the page.
  TestApp app;
  EXPECT_TRUE(resolved(app.invoke("settings", "shell:event|emit", R"({"event":"setting","payload":{"k":"scale"}})")));
}

TEST(Faults, WindowPositionsAndSizesOutsideTheXRangeAreRefused) {
  struct Case {
    const char* command;
    const char* args;
    const char* logged;  // nullptr: refused
  };
  // Accepted cases carry the log line the platform must record. The refused ones include values
  // past the 32-bit range, ±40000, null, a fraction, a zero width and a height of 32768, while
  // -100,32767 and a height of 32767 are the edges that pass.
  const Case cases[] = {
      {"shell:window|set_position", R"({"x":4294967301,"y":0})", nullptr},
      {"shell:window|set_position", R"({"x":40000,"y":0})", nullptr},
      {"shell:window|set_position", R"({"x":0,"y":-40000})", nullptr},
      {"shell:window|set_position", R"({"x":18446744073709551615,"y":0})", nullptr},
      {"shell:window|set_position", R"({"x":null,"y":0})", nullptr},
      {"shell:window|set_position", R"({"x":1.5,"y":0})", nullptr},
      {"shell:window|set_position", R"({"x":-100,"y":32767})", "set_position overlay -100,32767"},
      {"shell:window|set_size", R"({"width":0,"height":10})", nullptr},
      {"shell:window|set_size", R"({"width":4294967396,"height":10})", nullptr},
      {"shell:window|set_size", R"({"width":100,"height":32768})", nullptr},
      {"shell:window|set_size", R"({"width":100,"height":32767})", "set_size overlay 100x32767"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args);
    TestApp app;
    // Cleared after start-up, so a refused call must leave the log empty.
    app.platform->log.clear();
    std::string settle = app.invoke("overlay", c.command, c.args);
    if (c.logged) {
      EXPECT_TRUE(resolved(settle)) << settle;
      EXPECT_THAT(app.platform->log, ::testing::Contains(std::string(c.logged)));
    } else {
      EXPECT_THAT(settle, HasSubstr("invalid argument"));
      EXPECT_TRUE(app.platform->log.empty()) << app.platform->log.front();
    }
  }
}

TEST(Faults, APageListensToABoundedNumberOfEventNames) {
  TestApp app;
  // Fills the listen list with exactly kMaxListenedEvents distinct names.
  for (std::size_t i = 0; i < shell::Core::kMaxListenedEvents; ++i) {
    ASSERT_TRUE(resolved(app.invoke("settings", "shell:event|listen", R"({"event":"e)" + std::to_string(i) + "\"}")));
  }
  // One more distinct name is refused, and the message names 64, so this passes only while the
  // constant holds 64.
  EXPECT_THAT(app.invoke("settings", "shell:event|listen", R"({"event":"one-more"})"), HasSubstr("at most 64 events"));
  // Listening again to a name already held is accepted at the bound, so a repeated name does not
  // count against it.
  EXPECT_TRUE(resolved(app.invoke("settings", "shell:event|listen", R"({"event":"e0"})")));
}

// --- load -------------------------------------------------------------------

TEST(Faults, AStormWaitsInABoundedQueueWhileThePageIsBusyWithTheNewestCursor) {
  TestApp app;
  app.invoke("overlay", "shell:event|listen", R"({"event":"cursor"})");
  app.invoke("overlay", "shell:event|listen", R"({"event":"input"})");
  // With hold_scripts set, evaluated scripts go unanswered, so the page looks busy.
  app.platform->hold_scripts = true;
  auto before = app.platform->scripts["overlay"].size();
  // 40 rounds of 1000 cursor and 1000 input events each, with a pump after every round: 80000
  // events sent to a page that answers nothing.
  for (int round = 0; round < 40; ++round) {
    for (int i = 0; i < 1000; ++i) {
      (void)app.handle().emit("cursor", Json{{"x", double(round * 1000 + i)}, {"y", 0.0}});
      (void)app.handle().emit("input", Json{{"type", 1}});
    }
    app.platform->pump();
  }
  auto& scripts = app.platform->scripts["overlay"];
  // A busy page is handed at most kMaxScriptsInFlight scripts, and everything else waits.
  const std::size_t held = shell::Core::kMaxScriptsInFlight;
  ASSERT_EQ(scripts.size(), before + held);  // the page still runs these
  // Completing them reports how many were outstanding, and that must be the cap.
  ASSERT_EQ(app.platform->complete_scripts(), held);
  // Once there is room again, one pump sends everything that waited as a single script.
  app.platform->pump();
  ASSERT_EQ(scripts.size(), before + held + 1);
  const std::string& waited = scripts.back();
  auto count = [&](const std::string& what) {
    std::size_t n = 0;
    for (auto at = waited.find(what); at != std::string::npos; at = waited.find(what, at + 1)) ++n;
    return n;
  };
  // Cursor events are coalesced: only the newest survives, and its x is 39 * 1000 + 999 = 39999.
  EXPECT_EQ(count("[\"cursor\""), 1u);
  EXPECT_THAT(waited, HasSubstr(R"({"x":39999.0,"y":0.0})"));
  // Input events are not coalesced, but the queue holds only kMaxQueuedEvents of them.
  EXPECT_EQ(count("[\"input\""), shell::Core::kMaxQueuedEvents);
  // After the storm the queue is empty again and ordinary events flow one script each.
  app.platform->complete_scripts();
  app.platform->hold_scripts = false;
  app.platform->pump();
  (void)app.handle().emit("input", Json{{"type", 2}});
  app.platform->pump();
  // Exactly one more script goes out, holding the single new input event.
  EXPECT_EQ(scripts.size(), before + held + 2);
  EXPECT_THAT(scripts.back(), HasSubstr(R"(["input",{"type":2}])"));
}

// A page that keeps up hears every event, two of one drain as well: an event that may wait for the
// loop's next wake-up (a pointer at rest) and the one that comes before that wake-up.
TEST(Faults, EventsThatWaitedForAWakeUpReachAPageThatKeepsUpEachOne) {
  TestApp app;
  app.invoke("overlay", "shell:event|listen", R"({"event":"cursor"})");
  // Pumped so the listen settles before the post counts are taken.
  app.platform->pump();
  auto& scripts = app.platform->scripts["overlay"];
  auto before = scripts.size();
  // Counts of posts to the loop: hurried posts wake it now, while unhurried ones wait for its next
  // wake-up.
  int hurried = app.platform->hurried_posts, unhurried = app.platform->unhurried_posts;
  (void)app.handle().emit_unhurried("cursor", Json{{"x", 1.0}, {"y", 1.0}});
  EXPECT_EQ(app.platform->hurried_posts, hurried);
  EXPECT_EQ(app.platform->unhurried_posts, unhurried + 1);
  // This one may not wait: it wakes the loop for the delivery already queued.
  (void)app.handle().emit("cursor", Json{{"x", 2.0}, {"y", 1.0}});
  EXPECT_EQ(app.platform->hurried_posts, hurried + 1);
  EXPECT_EQ(app.platform->unhurried_posts, unhurried + 1);
  app.platform->pump();
  ASSERT_EQ(scripts.size(), before + 1);
  // Both events go out in one script, oldest first.
  EXPECT_THAT(scripts.back(), HasSubstr(R"(["cursor",{"x":1.0,"y":1.0}],["cursor",{"x":2.0,"y":1.0}])"));
}

// --- a page's web process ends ----------------------------------------------

struct PageEnds : ::testing::Test {
  // One 1920x1080 monitor at scale 1 and OVERLAY_ON_ACTIVE_SPACE set: under these conditions the
  // first tick below hides the pointer.
  void SetUp() override {
    app.platform->monitors = {shell::Monitor{"main", {0, 0}, {1920, 1080}, 1.0}};
    glimra::OVERLAY_ON_ACTIVE_SPACE.store(true);
  }
  // One tracker step, then a pump, so whatever the step queued reaches the pages.
  void tick() {
    tracker.tick();
    app.platform->pump();
  }
  // Sends the loaded message a freshly loaded page would send.
  void load_again(const std::string& window) { app.platform->page_message(window, R"({"kind":"loaded"})"); }
  bool reloaded(const std::string& window) const {
    const auto& log = app.platform->log;
    return std::count(log.begin(), log.end(), "reload " + window) > 0;
  }

  TestApp app;
  // Declared after app, because members are built in declaration order and the tracker needs the
  // app's handle.
  glimra::CursorTracker tracker{app.handle()};
};

TEST_F(PageEnds, TheOverlayIsLoadedAgainWithThePointerShownUntilItRuns) {
  tick();
  ASSERT_EQ(host::sim::hide_count(), 1);
  // Ending the web process reloads the page at once, and the window reports its page as not
  // running until it loads.
  app.platform->end_web_process("overlay");
  EXPECT_TRUE(reloaded("overlay"));
  EXPECT_FALSE(app.handle().get_window("overlay")->page_running());
  // While the page is not running, ticks leave the pointer shown rather than hide it over a page
  // that draws nothing.
  tick();
  EXPECT_TRUE(host::CGCursorIsVisible());
  tick();
  EXPECT_TRUE(host::CGCursorIsVisible());
  // Only after the loaded message does the next tick hide the pointer again.
  load_again("overlay");
  tick();
  EXPECT_FALSE(host::CGCursorIsVisible());
}

// A page that runs but whose frames fail draws nothing: the user keeps the system pointer until
// its frames draw again.
TEST_F(PageEnds, FailingFramesShowTheSystemPointerUntilTheyDrawAgain) {
  tick();
  ASSERT_FALSE(host::CGCursorIsVisible());
  // Reporting that the page is not drawing is enough to mark it not running, with no process end
  // involved.
  app.platform->page_drawing("overlay", false);
  EXPECT_FALSE(app.handle().get_window("overlay")->page_running());
  tick();
  EXPECT_TRUE(host::CGCursorIsVisible());
  tick();
  EXPECT_TRUE(host::CGCursorIsVisible());
  app.platform->page_drawing("overlay", true);
  tick();
  EXPECT_FALSE(host::CGCursorIsVisible());
}

TEST_F(PageEnds, TheReloadedPageGetsTheSwitchAndTheContextAgainWhenItListens) {
  // The switch goes off and media is sent before the process ends, so there is a value of each to
  // replay.
  glimra::set_enabled(app.handle(), false);
  (void)app.handle().emit("media", true);
  app.platform->pump();
  app.platform->end_web_process("overlay");
  // An end followed by a load is a reload, the case in which values are replayed;
  // AFirstLoadGetsNoReplay checks a first load.
  load_again("overlay");
  auto before = app.platform->scripts["overlay"].size();
  app.invoke("overlay", "shell:event|listen", R"({"event":"enabled"})");
  app.invoke("overlay", "shell:event|listen", R"({"event":"media"})");
  // Input was never emitted, so nothing may be replayed for it.
  app.invoke("overlay", "shell:event|listen", R"({"event":"input"})");
  std::string delivered;
  const auto& scripts = app.platform->scripts["overlay"];
  // Only delivery scripts, the ones that call __receive, are gathered.
  for (auto i = before; i < scripts.size(); ++i) {
    if (scripts[i].find("__receive") != std::string::npos) delivered += scripts[i];
  }
  EXPECT_THAT(delivered, HasSubstr(R"(["enabled",false])"));
  EXPECT_THAT(delivered, HasSubstr(R"(["media",true])"));
  EXPECT_THAT(delivered, ::testing::Not(HasSubstr("\"input\"")));
}

TEST_F(PageEnds, ScriptsLeftUnansweredByAnEndedPageDoNotHoldUpTheNextPage) {
  // The same fixture runs both rounds: a page starts over either after its process ends or by
  // simply loading anew.
  for (bool ended : {true, false}) {
    SCOPED_TRACE(ended ? "the process ended" : "the page loaded anew");
    app.invoke("overlay", "shell:event|listen", R"({"event":"cursor"})");
    app.platform->hold_scripts = true;
    // Fills the in-flight cap with scripts the old page never answers.
    for (std::size_t i = 0; i < shell::Core::kMaxScriptsInFlight; ++i) {
      (void)app.handle().emit("cursor", Json{{"x", 1.0}, {"y", 1.0}});
      app.platform->pump();
    }
    if (ended) app.platform->end_web_process("overlay");
    load_again("overlay");
    // The new page's cursor event must go out at once, so the old page's unanswered scripts no
    // longer count against the cap.
    app.invoke("overlay", "shell:event|listen", R"({"event":"cursor"})");
    (void)app.handle().emit("cursor", Json{{"x", 2.0}, {"y", 2.0}});
    app.platform->pump();
    EXPECT_THAT(app.platform->scripts["overlay"].back(), HasSubstr(R"(["cursor",{"x":2.0,"y":2.0}])"));
    // Everything is released and drained, so the next round starts with nothing held.
    app.platform->complete_scripts();
    app.platform->hold_scripts = false;
    app.platform->pump();
  }
}

TEST_F(PageEnds, AFirstLoadGetsNoReplay) {
  auto before = app.platform->scripts["overlay"].size();
  // On a first load, no script sent after the listen may call __receive.
  app.invoke("overlay", "shell:event|listen", R"({"event":"enabled"})");
  for (auto i = before; i < app.platform->scripts["overlay"].size(); ++i) {
    EXPECT_EQ(app.platform->scripts["overlay"][i].find("__receive"), std::string::npos);
  }
}

TEST_F(PageEnds, ThreeEndsInAMinuteStopTheReloadsAndKeepThePointerShown) {
  ::testing::internal::CaptureStderr();
  // Three ends, the first two each followed by a load; the third end within the minute gives the
  // page up instead of reloading it.
  for (int i = 0; i < 3; ++i) {
    app.platform->end_web_process("overlay");
    if (i < 2) load_again("overlay");
  }
  // A fourth end after the give-up neither reloads the page nor reports it again.
  app.platform->end_web_process("overlay");
  std::string err = ::testing::internal::GetCapturedStderr();
  const auto& log = app.platform->log;
  EXPECT_EQ(std::count(log.begin(), log.end(), "reload overlay"), 2);
  EXPECT_THAT(err, HasSubstr("[glimra] the web process of window `overlay` ended 3 times within a minute; the page "
                             "is not loaded again\n"));
  // The first and last `[glimra]` are at the same place, which means exactly one line was written.
  EXPECT_EQ(err.find("[glimra]"), err.rfind("[glimra]"));
  tick();
  EXPECT_TRUE(host::CGCursorIsVisible());
  // Once the page is given up, the pointer stays shown through ticks, even after switching on.
  glimra::set_enabled(app.handle(), true);
  tick();
  EXPECT_TRUE(host::CGCursorIsVisible());
}

TEST_F(PageEnds, ASettingsPageOpenedAgainAfterItWasGivenUpIsCountedAfresh) {
  auto settings = app.handle().get_window("settings");
  auto reloads = [&] {
    const auto& log = app.platform->log;
    return std::count(log.begin(), log.end(), "reload settings");
  };
  auto end_three_times = [&] {
    for (int i = 0; i < 3; ++i) {
      app.platform->end_web_process("settings");
      if (i < 2) load_again("settings");
    }
  };
  // Hiding and showing the settings window opens it again, then its page loads.
  auto open_again = [&] {
    (void)settings->hide();
    (void)settings->show();
    app.platform->pump();
    load_again("settings");
  };
  ::testing::internal::CaptureStderr();
  end_three_times();
  ASSERT_EQ(reloads(), 2);
  // Opening the window again starts the count afresh, so the next end reloads the page, the third
  // reload overall.
  open_again();
  app.platform->end_web_process("settings");
  EXPECT_EQ(reloads(), 3) << "one end after the window was opened again gave the page up";
  load_again("settings");
  // Ends two and three after the reopen: the second reloads, and the third is the third within the
  // minute, so the page is given up and the count stops at 4.
  app.platform->end_web_process("settings");
  load_again("settings");
  app.platform->end_web_process("settings");
  EXPECT_EQ(reloads(), 4);
  std::string err = ::testing::internal::GetCapturedStderr();
  std::size_t said = 0;
  // Each of the two give-ups must report its own line.
  for (auto at = err.find("window `settings` ended 3 times"); at != std::string::npos;
       at = err.find("window `settings` ended 3 times", at + 1)) {
    ++said;
  }
  EXPECT_EQ(said, 2u) << "every give-up is said:\n" << err;
}

TEST_F(PageEnds, AHostedPageThatCannotRunShowsThePointerAndIsNotLoadedAgain) {
  tick();
  ASSERT_FALSE(host::CGCursorIsVisible());
  // A page that fails to run is not reloaded, unlike one whose process ended.
  app.platform->fail_page("overlay");
  EXPECT_FALSE(reloaded("overlay"));
  tick();
  EXPECT_TRUE(host::CGCursorIsVisible());
  // Only the failed window is affected; the settings page keeps running.
  EXPECT_TRUE(app.handle().get_window("settings")->page_running());
}

TEST_F(PageEnds, TheSettingsPageIsLoadedAgainTheSameWay) {
  app.platform->end_web_process("settings");
  EXPECT_TRUE(reloaded("settings"));
  load_again("settings");
  EXPECT_TRUE(app.handle().get_window("settings")->page_running());
  EXPECT_TRUE(app.handle().get_window("overlay")->page_running());
}

TEST(ReloadBudget, CountsTheEndsOfTheLastMinute) {
  using namespace std::chrono_literals;
  struct Case {
    std::vector<std::chrono::seconds> ends;
    bool last_reloaded;
  };
  // Times are offsets from the clock's epoch. A third end within 60 s of the first is refused (0,
  // 30, 59); at 61 s the first end has aged out. Ends a minute apart never pile up, and after a
  // refusal even an end at 200 s is refused.
  const Case cases[] = {
      {{0s}, true},
      {{0s, 30s}, true},
      {{0s, 30s, 59s}, false},
      {{0s, 30s, 61s}, true},
      {{0s, 61s, 122s, 183s}, true},
      {{0s, 1s, 2s, 200s}, false},  // once given up, for good
  };
  for (const Case& c : cases) {
    shell::ReloadBudget budget;
    bool last = false;
    // Each end is fed in order to one budget, and only the answer for the last end is kept.
    for (auto at : c.ends) last = budget.allow_reload(shell::ReloadBudget::Clock::time_point(at));
    EXPECT_EQ(last, c.last_reloaded) << c.ends.size() << " ends, the last at " << c.ends.back().count() << " s";
  }
}

}  // namespace
