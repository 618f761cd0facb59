/*
 * Unit tests for the native side of the app, run against a TestApp whose simulated platform
 * records window requests, posted events, page scripts and tray state, while host::sim records
 * pointer and native calls. Each test drives a public entry point (set_enabled, a shortcut press,
 * a tray click, a page invoke, apply_overlay_level, the accessibility check) and then calls pump
 * so that queued event deliveries reach emitted_payloads before they are checked. A default-built
 * TestApp has already run setup, so its enabled list starts with one true. Tests that must plant a
 * failure first build the app unstarted and call run themselves. Death tests do their work in a
 * child process, so panics, exit codes and run-once guards can be seen from a fresh start.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <latch>
#include <thread>

#include "lib/page_trace.h"
#include "lib/setup.h"
#include "lib/switch.h"
#include "lib/tray.h"
#include "platform/macos/overlay_level.h"
#include "platform/macos/watchers.h"
#include "test_app.h"

using glimra::testing::TestApp;
using shell::Json;
using testing::ElementsAre;

namespace {

// Copies the real context and erases every window config with this label, so setup runs as if that
// window were never declared.
shell::Context context_without(const std::string& label) {
  auto context = glimra::testing::real_context();
  std::erase_if(context.windows, [&](const shell::WindowConfig& w) { return w.label == label; });
  return context;
}

// Every "enabled" payload emitted so far. A started app already holds the start-up true, which is
// why the expected lists below begin with Json(true).
std::vector<Json> enabled_events(const TestApp& app) { return app.platform->emitted_payloads("enabled"); }

// Runs setup in a child whose panic hook reports what came up before the end.
void run_setup_expecting_failure(const std::string& failing_request) {
  // Built unstarted so the failure can be planted before run performs setup. The key must equal
  // the platform's request text exactly.
  TestApp app(glimra::testing::real_context(), /*start=*/false);
  app.platform->failures[failing_request] = "refused by the test";
  // The hook that was installed before is kept and handed to restore_cursor_panic_hook first, so
  // the report below is written after whatever that call prints.
  auto previous = std::make_shared<shell::PanicHook>(shell::take_panic_hook());
  // Capturing app by reference is sound only because the panic is raised inside app.run(), while
  // app is still alive.
  shell::set_panic_hook([previous, &app](const shell::PanicInfo& info) {
    glimra::restore_cursor_panic_hook(*previous, info);
    // A snapshot of how far setup got: spawned thread count, whether a tray exists, whether
    // settings is shown and whether the pointer is visible. Each bool prints as 0 or 1 through
    // to_string.
    std::string report = "threads=" + std::to_string(app.spawned.size()) +
                         " tray=" + std::to_string(app.platform->tray.has_value()) +
                         " settings_shown=" + std::to_string(app.platform->window("settings").visible) +
                         " pointer_visible=" + std::to_string(host::CGCursorIsVisible()) + "\n";
    std::fputs(report.c_str(), stderr);
  });
  // Expected to panic inside run, so the death tests never see this function return.
  app.run();
}

}  // namespace

TEST(Switch, OnOnOffLeavesThePointerVisibleAndEmitsEveryCall) {
  TestApp app;
  // Switching on while already on still hides the pointer and emits again, which brings the hide
  // count to 2.
  glimra::set_enabled(app.handle(), true);
  EXPECT_EQ(app.hide_calls(), 2);  // start-up switch-on plus this one
  EXPECT_EQ(host::sim::hide_count(), 2);
  glimra::set_enabled(app.handle(), false);
  app.platform->pump();
  // One switch-off must leave the pointer visible even though two hides were counted before it.
  EXPECT_TRUE(host::CGCursorIsVisible());
  EXPECT_FALSE(app.platform->window("overlay").visible);
  EXPECT_FALSE(app.state->enabled.load());
  EXPECT_THAT(enabled_events(app), ElementsAre(Json(true), Json(true), Json(false)));
}

TEST(Switch, StoresTheFlagBeforeThePointerAndTheWindowAndEmitsLast) {
  TestApp app;
  auto& p = *app.platform;
  // Every pointer call, window request and posted event delivery as it
  // happens, with the flag (and for the delivery the pointer) at that moment.
  std::vector<std::string> seen;
  // Reads the flag at the moment of each recorded call, so every entry shows whether the flag was
  // already stored.
  auto flag = [&] { return std::string(app.state->enabled.load() ? " on" : " off"); };
  // Only calls whose name starts with CGDisplay are kept; rfind at position 0 is a prefix test.
  host::sim::set_call_observer([&](const std::string& call) {
    if (call.rfind("CGDisplay", 0) == 0) seen.push_back(call + flag());
  });
  p.on_request = [&](const std::string& request) { seen.push_back(request + flag()); };
  // Records the hide count when the event is delivered, proving the pointer is already settled
  // before the event goes out.
  p.on_post = [&] { seen.push_back("event, pointer hides " + std::to_string(host::sim::hide_count())); };

  glimra::set_enabled(app.handle(), false);
  // Off is expected as eight show calls, all with the flag already off, then the overlay hidden,
  // then the event posted with a hide count of 0.
  std::vector<std::string> off(8, "CGDisplayShowCursor 1 off");
  off.insert(off.end(), {"hide overlay off", "event, pointer hides 0"});
  EXPECT_EQ(seen, off);
  p.pump();
  EXPECT_EQ(enabled_events(app).back(), Json(false));

  seen.clear();
  glimra::set_enabled(app.handle(), true);
  // On is expected as a single hide with the flag already on, then the overlay shown, then the
  // event posted with one hide counted.
  EXPECT_EQ(seen, (std::vector<std::string>{"CGDisplayHideCursor 1 on", "show overlay on", "event, pointer hides 1"}));
  // The call observer is global and captures locals by reference, so it and the platform callbacks
  // are removed before the final pump and the end of the test.
  host::sim::set_call_observer(nullptr);
  p.on_request = nullptr;
  p.on_post = nullptr;
  p.pump();
  EXPECT_EQ(enabled_events(app).back(), Json(true));
}

TEST(Switch, AMissingOverlayLeavesThePointerAloneButStillEmits) {
  // With no overlay, start-up hides nothing, and the switch-off below shows nothing, yet both
  // changes still emit.
  TestApp app(context_without("overlay"));
  EXPECT_EQ(app.hide_calls(), 0);
  glimra::set_enabled(app.handle(), false);
  app.platform->pump();
  EXPECT_EQ(app.show_calls(), 0);
  EXPECT_THAT(enabled_events(app), ElementsAre(Json(true), Json(false)));
}

TEST(Switch, AFailedShowIsDroppedAndTheSwitchStillCompletes) {
  TestApp app;
  glimra::set_enabled(app.handle(), false);
  // Planted only after switching off, so the next overlay show is refused; the flag and the event
  // must still reach true.
  app.platform->failures["show overlay"] = "no";
  glimra::set_enabled(app.handle(), true);
  app.platform->pump();
  EXPECT_TRUE(app.state->enabled.load());
  EXPECT_EQ(enabled_events(app).back(), Json(true));
}

TEST(Switch, ACloseRequestHidesTheSettingsWindowAndAReopenBringsItBack) {
  TestApp app;
  auto& p = *app.platform;
  ASSERT_TRUE(p.window("settings").visible);
  // The close request is answered true, but settings is only hidden; the tray's "open" entry
  // brings it back visible and focused.
  EXPECT_TRUE(p.request_close("settings"));
  EXPECT_FALSE(p.window("settings").visible);
  p.click_menu("open");
  EXPECT_TRUE(p.window("settings").visible);
  EXPECT_TRUE(p.window("settings").focused);
}

TEST(Switch, TheOverlayCannotBeClosed) {
  TestApp app;
  // The request is answered true, yet the overlay stays visible.
  EXPECT_TRUE(app.platform->request_close("overlay"));
  EXPECT_TRUE(app.platform->window("overlay").visible);
}

TEST(Shortcut, ThreeQuickPressesSwitchOffOnOffAndReleasesDoNothing) {
  TestApp app;
  auto& p = *app.platform;
  for (int i = 0; i < 3; ++i) {
    // Only presses toggle and releases are ignored, so three presses from on give off, on, off
    // after the start-up true.
    p.press_shortcut(glimra::TOGGLE_SHORTCUT, shell::ShortcutState::Pressed);
    p.press_shortcut(glimra::TOGGLE_SHORTCUT, shell::ShortcutState::Released);
  }
  p.pump();
  EXPECT_THAT(enabled_events(app), ElementsAre(Json(true), Json(false), Json(true), Json(false)));
  EXPECT_FALSE(p.window("overlay").visible);
  EXPECT_TRUE(host::CGCursorIsVisible());
}

TEST(Shortcut, OtherCombinationsDoNothing) {
  TestApp app;
  // Each copy changes one thing, an extra alt modifier or the next key code, and neither must
  // match the toggle, leaving only the start-up event.
  shell::Shortcut with_alt = glimra::TOGGLE_SHORTCUT;
  with_alt.modifiers.alt = true;
  shell::Shortcut other_key = glimra::TOGGLE_SHORTCUT;
  other_key.key_code = shell::key::C + 1;
  app.platform->press_shortcut(with_alt, shell::ShortcutState::Pressed);
  app.platform->press_shortcut(other_key, shell::ShortcutState::Pressed);
  app.platform->pump();
  EXPECT_EQ(enabled_events(app).size(), 1u);
  EXPECT_TRUE(app.state->enabled.load());
}

TEST(Commands, SetEnabledAcceptsOnlyABooleanOn) {
  TestApp app;
  // A string, a number, a missing key and null are all refused with the same invalid-argument
  // error.
  for (const char* args : {R"({"on":"false"})", R"({"on":0})", R"({})", R"({"on":null})"}) {
    std::string answer = app.invoke("settings", "glimra_set_enabled", args);
    EXPECT_NE(answer.find(",false,\"invalid argument `on` for command `glimra_set_enabled`"), std::string::npos)
        << args << " -> " << answer;
  }
  // Refused calls leave the flag on and emit nothing beyond start-up.
  EXPECT_TRUE(app.state->enabled.load());
  EXPECT_EQ(enabled_events(app).size(), 1u);

  // An extra key beside a valid boolean is ignored and the switch goes through.
  EXPECT_NE(app.invoke("settings", "glimra_set_enabled", R"({"on":false,"extra":1})").find(",true,null)"),
            std::string::npos);
  EXPECT_FALSE(app.state->enabled.load());
  // get_enabled ignores its argument, may be called from the overlay, and answers with the current
  // false.
  EXPECT_NE(app.invoke("overlay", "glimra_get_enabled", R"({"on":true})").find(",true,false)"), std::string::npos);
}

TEST(Commands, NamesAreMatchedExactly) {
  TestApp app;
  // Case, a trailing space, a suffix and a bare prefix each count as unknown names.
  for (const char* name : {"Glimra_get_enabled", "glimra_get_enabled ", "glimra_quit2", "glimra"}) {
    std::string answer = app.invoke("settings", name);
    EXPECT_NE(answer.find(std::string(",false,\"command ") + name + " not found\""), std::string::npos) << answer;
  }
  // No exit code shows that none of these near-misses reached quit.
  EXPECT_FALSE(app.platform->exit_code.has_value());
}

TEST(Commands, MalformedPageMessagesAreDroppedWithoutAnAnswer) {
  TestApp app;
  auto before = app.platform->scripts["settings"].size();
  // Empty text, non-JSON, an array, an invoke missing fields, and invokes with a string id or a
  // numeric cmd; none of them may produce an answer script.
  for (const char* text : {"", "not json", "[]", R"({"kind":"invoke"})", R"({"kind":"invoke","id":"1","cmd":"x"})",
                           R"({"kind":"invoke","id":1,"cmd":7})", R"({"kind":"other"})"}) {
    app.platform->page_message("settings", text);
  }
  app.platform->pump();
  EXPECT_EQ(app.platform->scripts["settings"].size(), before);
  // A later invoke still gets an answer, here a failing one for array arguments, so the channel
  // survived the junk.
  std::string answer = app.invoke("settings", "glimra_get_enabled", "[1]");
  EXPECT_NE(answer.find(",false,"), std::string::npos);
}

TEST(Commands, WithoutTheTestVariableTheTraceWritesNothingAndSaysSo) {
  // With the variable set, the trace would write, so this case only runs without it.
  if (std::getenv(glimra::PAGE_TRACE_VARIABLE)) GTEST_SKIP() << "the test variable is set for this run";
  TestApp app;
  testing::internal::CaptureStderr();
  std::string answer = app.invoke("overlay", "glimra_trace", R"({"line":"pose head-pat"})");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // The trace is accepted but answers false, meaning nothing was written.
  EXPECT_NE(answer.find(",true,false)"), std::string::npos) << answer;
}

TEST(CommandsDeathTest, WithTheTestVariableEachTraceIsOneLineOnStandardError) {
  // Threadsafe style runs the statement in a freshly started child, so the setenv below reaches
  // only that child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ::setenv(glimra::PAGE_TRACE_VARIABLE, "1", 1);
        TestApp app;
        std::string first = app.invoke("overlay", "glimra_trace", R"({"line":"pose head-pat"})");
        std::string second = app.invoke("settings", "glimra_trace", R"({"line":"two\nlines"})");
        std::string bad = app.invoke("overlay", "glimra_trace", R"({"line":7})");
        std::fprintf(stderr, "%d %d %d\n", first.find(",true,true)") != std::string::npos,
                     second.find(",true,true)") != std::string::npos, bad.find(",false,") != std::string::npos);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "\\[glimra\\] trace: pose head-pat\n\\[glimra\\] trace: two lines\n1 1 1\n$");
}

TEST(Permissions, OnlyTheOverlayControlsItsWindowAndShortcutsBothUseEvents) {
  TestApp app;
  const char* controls[] = {"shell:window|show", "shell:window|hide", "shell:window|set_position",
                            "shell:window|set_size", "shell:global-shortcut|register"};
  for (const char* command : controls) {
    // The same arguments are refused from settings with a not-allowed error naming the window and
    // allowed from the overlay.
    std::string denied = app.invoke("settings", command, R"({"x":1,"y":2,"width":3,"height":4,"key":30})");
    EXPECT_NE(denied.find(std::string(",false,\"") + command + " not allowed on window settings\""), std::string::npos)
        << denied;
    std::string allowed = app.invoke("overlay", command, R"({"x":1,"y":2,"width":3,"height":4,"key":30})");
    EXPECT_NE(allowed.find(",true,"), std::string::npos) << command << " -> " << allowed;
  }
  for (const char* window : {"overlay", "settings"}) {
    // Both windows may listen to events.
    EXPECT_NE(app.invoke(window, "shell:event|listen", R"({"event":"enabled"})").find(",true,null)"), std::string::npos);
  }
  // Settings may emit, and the payload is stored as a JSON object, not as text.
  EXPECT_NE(app.invoke("settings", "shell:event|emit", R"({"event":"setting","payload":{"k":"scale","v":"1"}})")
                .find(",true,null)"),
            std::string::npos);
  EXPECT_EQ(app.platform->emitted_payloads("setting").back(), (Json{{"k", "scale"}, {"v", "1"}}));
  // An event name containing a space and a bang is refused.
  EXPECT_NE(app.invoke("settings", "shell:event|listen", R"({"event":"bad name!"})").find(",false,"), std::string::npos);
}

TEST(Events, AnEmitReachesOnlyPagesListeningAndPayloadsStayJson) {
  TestApp app;
  app.invoke("overlay", "shell:event|listen", R"({"event":"fg-window"})");
  auto overlay_before = app.platform->scripts["overlay"].size();
  auto settings_before = app.platform->scripts["settings"].size();
  (void)app.handle().emit("fg-window", "a \"quoted\" </script> \u2028 title");
  app.platform->pump();
  ASSERT_EQ(app.platform->scripts["overlay"].size(), overlay_before + 1);
  // Settings is not listening, so it receives no script.
  EXPECT_EQ(app.platform->scripts["settings"].size(), settings_before);
  EXPECT_EQ(app.platform->scripts["overlay"].back(),
            "window.__SHELL__&&window.__SHELL__.__receive([[\"fg-window\",\"a \\\"quoted\\\" </script> \u2028 "
            "title\"]]);");
}

TEST(Events, ABurstFromAWorkerIsDeliveredInOrderInOneScript) {
  TestApp app;
  app.invoke("overlay", "shell:event|listen", R"({"event":"cursor"})");
  auto before = app.platform->scripts["overlay"].size();
  // The handle is copied into the worker, so the emits come from a thread other than the one that
  // pumps.
  std::thread worker([handle = app.handle()] {
    for (int i = 0; i < 100; ++i) (void)handle.emit("cursor", Json{{"x", double(i)}, {"y", 0.5}});
  });
  worker.join();
  app.platform->pump();
  // The hundred emits arrive as one script, and their order is kept, so the last payload has x
  // 99.0.
  ASSERT_EQ(app.platform->scripts["overlay"].size(), before + 1);
  auto payloads = app.platform->emitted_payloads("cursor");
  ASSERT_EQ(payloads.size(), 100u);
  EXPECT_EQ(payloads[99].dump(), R"({"x":99.0,"y":0.5})");
}

TEST(Setup, RunsEveryStepInOrderAndStartsFiveThreads) {
  TestApp app;
  auto& log = app.platform->log;
  // The index of the first log entry equal to the given text.
  auto at = [&](const std::string& entry) { return std::find(log.begin(), log.end(), entry) - log.begin(); };
  EXPECT_LT(at("set_activation_policy"), at("set_ignore_cursor_events overlay true"));
  EXPECT_LT(at("set_ignore_cursor_events overlay true"), at("native_window overlay"));
  EXPECT_LT(at("native_window overlay"), at("register_shortcut Control+Shift+46"));
  EXPECT_LT(at("register_shortcut Control+Shift+46"), at("create_tray glimra-tray"));
  EXPECT_LT(at("create_tray glimra-tray"), at("show overlay"));
  EXPECT_LT(at("show overlay"), at("show settings"));
  // Once setup completes, the test expects five threads spawned.
  EXPECT_EQ(app.spawned.size(), 5u);
  EXPECT_TRUE(app.platform->window("settings").focused);
}

TEST(Setup, WithoutOverlayOrSettingsItStillCompletes) {
  for (const char* missing : {"overlay", "settings"}) {
    // A missing overlay or a missing settings window must not stop setup from reaching its threads
    // and its tray.
    TestApp app(context_without(missing));
    EXPECT_EQ(app.spawned.size(), 5u) << missing;
    EXPECT_TRUE(app.platform->tray.has_value()) << missing;
  }
}

TEST(SetupDeathTest, ARefusedShortcutStopsBeforeTheTrayAndAnyThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The refused shortcut comes before the tray, so the report shows no threads, no tray, settings
  // not shown and the pointer visible.
  EXPECT_EXIT(run_setup_expecting_failure("register_shortcut Control+Shift+46"), testing::ExitedWithCode(101),
              "panicked:\nfailed to set up the application: refused by the test\n"
              "threads=0 tray=0 settings_shown=0 pointer_visible=1\n");
}

TEST(SetupDeathTest, AFailedTrayStopsAfterTheShortcutAndBeforeAnyThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The tray fails after the shortcut was registered, and the report is the same as for a refused
  // shortcut.
  EXPECT_EXIT(run_setup_expecting_failure("create_tray glimra-tray"), testing::ExitedWithCode(101),
              "failed to set up the application: refused by the test\n"
              "threads=0 tray=0 settings_shown=0 pointer_visible=1\n");
}

TEST(SetupDeathTest, AThreadThatCannotStartIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A planted spawn failure must end the process with the panic message and the system error text.
  EXPECT_EXIT(
      {
        TestApp app(glimra::testing::real_context(), false);
        app.fail_spawn_at = 1;
        app.run();
      },
      testing::ExitedWithCode(101), "panicked:\nfailed to spawn thread: Resource temporarily unavailable");
}

TEST(Tray, TheMenuHasSixEntriesWithTheExactIdsAndLabels) {
  TestApp app;
  const auto& tray = *app.platform->tray;
  EXPECT_EQ(tray.id, "glimra-tray");
  EXPECT_EQ(tray.tooltip, "Glimra");
  EXPECT_EQ(tray.icon.width, 32u);
  // 4096 bytes is 32 rows of 32 pixels at four RGBA bytes each, so the icon is 32 by 32.
  EXPECT_EQ(tray.icon.rgba.size(), 4096u);
  ASSERT_EQ(tray.menu.size(), 6u);
  // Plain entries are read through item and submenus through submenu, matching the kind each
  // position holds.
  EXPECT_EQ(tray.menu[0].item->label, "Open Glimra\u2026");
  EXPECT_EQ(tray.menu[1].item->id, "toggle");
  EXPECT_EQ(tray.menu[2].submenu->label, "Size");
  EXPECT_EQ(tray.menu[2].submenu->items.size(), 6u);
  EXPECT_EQ(tray.menu[2].submenu->items[2].label, "Normal  (1.0\u00d7)");
  EXPECT_EQ(tray.menu[3].submenu->label, "Body Colour");
  EXPECT_EQ(tray.menu[3].submenu->items.size(), 8u);
  EXPECT_EQ(tray.menu[3].submenu->items[0].label, "White  (default)");
  EXPECT_EQ(tray.menu[4].submenu->label, "Eye Colour");
  EXPECT_EQ(tray.menu[4].submenu->items.size(), 7u);
  EXPECT_EQ(tray.menu[4].submenu->items[6].id, "iris_#101218");
  EXPECT_EQ(tray.menu[5].item->label, "Quit Glimra");
}

TEST(Tray, ChoicesBecomeSettingEventsAndUnknownIdsDoNothing) {
  TestApp app;
  // A known prefix with an underscore maps to a setting key, and everything after the underscore,
  // even empty or arbitrary text, becomes the value; no underscore, an unknown or upper-case
  // prefix, or an empty id emit nothing.
  for (const char* id : {"size_1.0", "body_#ffd580", "iris_#22c55e", "size_", "iris_anything", "size", "nope",
                         "SIZE_1.0", ""}) {
    app.platform->click_menu(id);
  }
  app.platform->pump();
  EXPECT_THAT(app.platform->emitted_payloads("setting"),
              ElementsAre(Json{{"k", "scale"}, {"v", "1.0"}}, Json{{"k", "bodyColor"}, {"v", "#ffd580"}},
                          Json{{"k", "irisColor"}, {"v", "#22c55e"}}, Json{{"k", "scale"}, {"v", ""}},
                          Json{{"k", "irisColor"}, {"v", "anything"}}));
  // The dump puts k before v.
  EXPECT_EQ(app.platform->emitted_payloads("setting")[0].dump(), R"({"k":"scale","v":"1.0"})");
}

TEST(Tray, ToggleTwiceReturnsToTheFirstStateAndQuitEndsWithZero) {
  TestApp app;
  app.platform->click_menu("toggle");
  app.platform->click_menu("toggle");
  app.platform->pump();
  // Two toggles from on give off, then on.
  EXPECT_THAT(enabled_events(app), ElementsAre(Json(true), Json(false), Json(true)));
  int shows = app.show_calls();
  app.platform->click_menu("quit");
  app.platform->pump();
  EXPECT_EQ(app.platform->exit_code, 0);
  // Quit sets exit code 0, and the test expects exactly 24 show calls after the toggles.
  EXPECT_EQ(app.show_calls() - shows, 24);
}

TEST(OverlayLevel, ConvertsOnceAndReappliesTheLevelOnEveryCall) {
  TestApp app;  // setup applied it once
  auto overlay = app.handle().get_window("overlay");
  // Cleared so that only this call's native calls are counted.
  host::sim::clear_calls();
  glimra::apply_overlay_level(*overlay);
  // The conversion already happened during setup, so this call sets only the level, the collection
  // behaviour and mouse passthrough, once each.
  EXPECT_EQ(host::sim::calls_starting_with("object_setClass").size(), 0u);
  EXPECT_EQ(host::sim::calls_starting_with("setStyleMask:").size(), 0u);
  EXPECT_EQ(host::sim::count_calls("setLevel: 1000"), 1u);
  EXPECT_EQ(host::sim::count_calls("setCollectionBehavior: 257"), 1u);
  EXPECT_EQ(host::sim::count_calls("setIgnoresMouseEvents: YES"), 1u);
  // The active-space flag follows what the simulation reports at each apply, in both directions.
  host::sim::set_on_active_space(false);
  glimra::apply_overlay_level(*overlay);
  EXPECT_FALSE(glimra::OVERLAY_ON_ACTIVE_SPACE.load());
  host::sim::set_on_active_space(true);
  glimra::apply_overlay_level(*overlay);
  EXPECT_TRUE(glimra::OVERLAY_ON_ACTIVE_SPACE.load());
}

TEST(OverlayLevelDeathTest, ThePanelConversionHappensOnceAtTheFirstCallThatGetsTheWindow) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        TestApp app(glimra::testing::real_context(), false);
        app.platform->failures["native_window overlay"] = "not yet";
        testing::internal::CaptureStderr();
        app.run();  // setup's apply fails: the guard is not used up
        (void)testing::internal::GetCapturedStderr();
        app.platform->failures.clear();
        auto overlay = app.handle().get_window("overlay");
        glimra::apply_overlay_level(*overlay);
        glimra::apply_overlay_level(*overlay);
        void* native = app.platform->native_window("overlay").value();
        std::fprintf(stderr, "%zu %zu %zu %d\n", host::sim::count_calls("object_setClass NSPanel"),
                     host::sim::count_calls("setStyleMask: 128"), host::sim::count_calls("setLevel: 1000"),
                     int(host::sim::is_panel(native)));
        std::exit(0);
      },
      testing::ExitedWithCode(0), "^1 1 2 1\n$");
}

TEST(OverlayLevel, AMissingNativeWindowWritesTheLineAndChangesNothing) {
  TestApp app;
  app.platform->failures["native_window overlay"] = "no native window";
  // If the apply went on, the flag would follow the off-space simulation; it stays true and no
  // call is recorded.
  glimra::OVERLAY_ON_ACTIVE_SPACE.store(true);
  host::sim::set_on_active_space(false);
  host::sim::clear_calls();
  testing::internal::CaptureStderr();
  glimra::apply_overlay_level(*app.handle().get_window("overlay"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[glimra] apply_overlay_level: ns_window() failed: no native window\n");
  EXPECT_TRUE(host::sim::calls().empty());
  EXPECT_TRUE(glimra::OVERLAY_ON_ACTIVE_SPACE.load());
}

TEST(OverlayLevelDeathTest, TheConnectionPropertyIsSetOnceEvenWhenThreadsRace) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A fresh process, so that the run-once guard has not run yet; the racers
  // are let go together.
  EXPECT_EXIT(
      {
        host::sim::clear_calls();
        std::latch start(8);
        std::vector<std::thread> racers;
        for (int i = 0; i < 8; ++i) {
          // Each racer waits at the latch, so all eight call together and the run-once guard is
          // tested under contention.
          racers.emplace_back([&start] {
            start.arrive_and_wait();
            glimra::allow_background_cursor_hiding();
          });
        }
        for (auto& t : racers) t.join();
        auto calls = host::sim::calls_starting_with("CGSSetConnectionProperty");
        std::fprintf(stderr, "%zu %s\n", calls.size(), calls.empty() ? "" : calls[0].c_str());
        std::exit(0);
      },
      testing::ExitedWithCode(0), "^1 CGSSetConnectionProperty 42 42 SetsCursorInBackground true\n$");
}

TEST(Accessibility, BothReports) {
  // Cleared so that open calls are counted only from here on.
  host::sim::clear_calls();
  host::sim::set_accessibility_trusted(true);
  testing::internal::CaptureStderr();
  glimra::check_accessibility();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[glimra] Accessibility: granted \u2014 full window-title context detection enabled.\n");
  // When trust is granted, nothing is opened.
  EXPECT_TRUE(host::sim::calls_starting_with("open ").empty());

  host::sim::set_accessibility_trusted(false);
  testing::internal::CaptureStderr();
  glimra::check_accessibility();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[glimra] Accessibility: NOT granted \u2014 browser page titles unreadable.\n"
            "[glimra] Video/shopping/typing contexts won't trigger in browsers.\n"
            "[glimra] Fix: System Settings \u2192 Privacy & Security \u2192 Accessibility \u2192 add Glimra.\n");
  // When trust is refused, exactly one open call is made, and its target ends with
  // Privacy_Accessibility.
  auto opened = host::sim::calls_starting_with("open ");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_THAT(opened[0], testing::EndsWith("Privacy_Accessibility"));
  // The simulated trust is put back to granted for any test that runs after this one.
  host::sim::set_accessibility_trusted(true);
}
