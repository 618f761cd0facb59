/*
 * Checks how the application starts and ends against the test shell and the simulated host. It
 * covers the two windows it builds and every setting they get, and how many times quitting or an
 * exit nobody asked for shows the pointer. It also covers what reopening does, and how a failed
 * build, a panicking context or a main-thread panic gives the pointer back and ends the process
 * with 101. The last tests cover how the embedded page table serves files and the identity the
 * generated context carries. Most tests build a TestApp and read the platform's log, creation
 * order and window states, while the death tests run in a child process and match its whole
 * standard error.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "lib/cursor_restore.h"
#include "shell/assets.h"
#include "test_app.h"

using glimra::testing::TestApp;

namespace {

// Reads a page from the source tree byte for byte, so that a served asset can be compared with the
// file it was built from.
std::string read_web_file(const std::string& name) {
  std::ifstream in(std::string(GLIMRA_SOURCE_DIR) + "/web/" + name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Gives the position of the first matching entry. An absent entry gives log.size(), so it sorts
// after every entry that is present.
std::size_t index_of(const std::vector<std::string>& log, const std::string& entry) {
  return std::size_t(std::find(log.begin(), log.end(), entry) - log.begin());
}

}  // namespace

namespace {
// Every window setting of the configuration, as "name value" lines.
std::vector<std::string> settings_of(const shell::WindowConfig& w) {
  // Turns a flag into the "yes"/"no" words used in the expected lists.
  auto yes = [](bool v) { return std::string(v ? "yes" : "no"); };
  // A window without a position prints as "centred". Otherwise the coordinates are cut to whole
  // numbers, so a position of (0,0) prints as "0,0".
  std::string position = w.position ? std::to_string(int(w.position->x)) + "," + std::to_string(int(w.position->y))
                                    : "centred";
  // The order of these lines is fixed, so each expected list below must name the settings in
  // exactly this order.
  return {"page " + w.page,
          "title " + w.title,
          "created " + yes(w.create),
          "visible " + yes(w.visible),
          "position " + position,
          "size " + std::to_string(int(w.width)) + "x" + std::to_string(int(w.height)),
          "resizable " + yes(w.resizable),
          "maximizable " + yes(w.maximizable),
          "minimizable " + yes(w.minimizable),
          "closable " + yes(w.closable),
          "decorations " + yes(w.decorations),
          "shadow " + yes(w.shadow),
          "transparent " + yes(w.transparent),
          "focused at creation " + yes(w.focus),
          "can take focus " + yes(w.focusable),
          "always on top " + yes(w.always_on_top),
          "left out of the task bar " + yes(w.skip_taskbar),
          "drag and drop " + yes(w.drag_drop)};
}
}  // namespace

TEST(Startup, WindowsAreCreatedHiddenInOrderWithEveryConfiguredSetting) {
  // start=false keeps the constructor from running, so run() is called once here and its effects
  // are all in the log.
  TestApp app(glimra::testing::real_context(), /*start=*/false);
  app.run();
  auto& p = *app.platform;
  // This is an ASSERT because the window() lookups below rely on both windows existing, with the
  // overlay created before the settings window.
  ASSERT_EQ(p.created_order, (std::vector<std::string>{"overlay", "settings"}));
  EXPECT_EQ(settings_of(p.window("overlay").config),
            (std::vector<std::string>{"page index.html", "title Glimra", "created yes", "visible no", "position 0,0",
                                      "size 1440x900", "resizable no", "maximizable no", "minimizable no",
                                      "closable no", "decorations no", "shadow no", "transparent yes",
                                      "focused at creation no", "can take focus yes", "always on top no",
                                      "left out of the task bar yes", "drag and drop yes"}));
  EXPECT_EQ(settings_of(p.window("settings").config),
            (std::vector<std::string>{"page settings.html", "title Glimra", "created yes", "visible no",
                                      "position centred", "size 400x620", "resizable no", "maximizable no",
                                      "minimizable yes", "closable yes", "decorations yes", "shadow yes",
                                      "transparent no", "focused at creation yes", "can take focus yes",
                                      "always on top no", "left out of the task bar no", "drag and drop yes"}));
  // Both exist before anything is shown.
  EXPECT_LT(index_of(p.log, "create settings"), index_of(p.log, "show overlay"));
}

// Quitting from the settings page must answer its first call (id 1) with success, exit with 0, and
// leave no hide outstanding. The 24 shows are three pointer restores of eight shows each (eight is
// checked in RestoreMakesEight...).
TEST(Startup, QuitRestoresThePointerThreeTimesAndEndsWithZero) {
  TestApp app;
  // A started app has hidden the pointer exactly once.
  ASSERT_EQ(host::sim::hide_count(), 1);
  int shows_before = app.show_calls();
  std::string answer = app.invoke("settings", "glimra_quit");
  EXPECT_NE(answer.find("__settle(1,true,null)"), std::string::npos);
  ASSERT_EQ(app.platform->exit_code, 0);
  EXPECT_EQ(app.show_calls() - shows_before, 24);
  EXPECT_EQ(host::sim::hide_count(), 0);
}

TEST(Startup, AnExitWeDidNotAskForStillRestoresThePointer) {
  TestApp app;
  int shows_before = app.show_calls();
  app.platform->system_exit();
  EXPECT_EQ(app.platform->exit_code, 0);
  // Sixteen shows are two restores of eight each.
  EXPECT_EQ(app.show_calls() - shows_before, 16);  // exit requested, then exit
  EXPECT_TRUE(host::CGCursorIsVisible());
}

TEST(Startup, ReopenShowsUnminimisesAndFocusesTheSettingsWindow) {
  TestApp app;
  auto& p = *app.platform;
  (void)p.hide("settings");
  p.minimize("settings");
  p.log.clear();
  p.reopen();
  EXPECT_EQ(p.log, (std::vector<std::string>{"show settings", "unminimize settings", "focus settings"}));
  EXPECT_TRUE(p.window("settings").visible);
  EXPECT_FALSE(p.window("settings").minimized);
  EXPECT_TRUE(p.window("settings").focused);
}

TEST(Startup, RestoreMakesEightShowsOnTheMainDisplayAndIsHarmlessWhenVisible) {
  // The host simulation is reset by hand here, since no TestApp is built to do it.
  host::sim::clear_calls();
  host::sim::reset_cursor();
  // Each hide asks for the main display, which gives 3 of the 11 CGMainDisplayID calls expected
  // below. The restore's eight shows give the other 8.
  for (int i = 0; i < 3; ++i) host::CGDisplayHideCursor(host::CGMainDisplayID());
  glimra::restore_system_cursor();
  EXPECT_EQ(host::sim::count_calls("CGDisplayShowCursor 1"), 8u);
  EXPECT_EQ(host::sim::count_calls("CGMainDisplayID"), 3u + 8u);
  EXPECT_TRUE(host::CGCursorIsVisible());
  // A second restore, made when the pointer is already visible, must still leave the hide count at
  // 0.
  glimra::restore_system_cursor();
  EXPECT_EQ(host::sim::hide_count(), 0);
}

TEST(StartupDeathTest, AFailedBuildReportsAndEndsWith101WithoutAWindow) {
  // The threadsafe style runs the death test in a freshly started copy of the test binary, so the
  // child does not inherit the parent's threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      glimra::run_with_context([] {
        auto context = glimra::testing::real_context();
        // Pushing a copy of the first window gives two windows with the same label, so the build
        // fails. The regex anchors the whole standard error: the start-up line, the panic line and
        // the build error.
        context.windows.push_back(context.windows.front());  // two windows named "overlay"
        return context;
      }),
      testing::ExitedWithCode(101),
      "^\\[glimra\\] starting up\n"
      "thread 'main' panicked:\nerror while building Glimra: two windows share the label `overlay`\n$");
}

namespace {
// A panic hook that says whether the pointer was already back when it ran.
void report_pointer_then_default(const shell::PanicInfo& info) {
  // Writes which state the pointer is in before handing the report to the default hook, so the
  // expected output shows whether the pointer came back first.
  std::fputs(host::CGCursorIsVisible() ? "pointer visible at the report\n" : "pointer hidden at the report\n", stderr);
  shell::default_panic_report(info);
}
}  // namespace

TEST(StartupDeathTest, AContextThatPanicsGivesThePointerBackBeforeTheReportAndEndsWith101) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // run puts its hook in front of the one found: the pointer comes back first.
  EXPECT_EXIT(
      {
        host::sim::reset_cursor();
        host::CGDisplayHideCursor(host::CGMainDisplayID());
        shell::set_panic_hook(report_pointer_then_default);
        glimra::run_with_context([]() -> shell::Context { shell::panic("no context today"); });
      },
      testing::ExitedWithCode(101),
      "starting up\npointer visible at the report\nthread '<unnamed>' panicked:\nno context today\n"
      "\\[glimra\\] the generated application context panicked during creation\n$");
}

TEST(StartupDeathTest, APanicOnTheMainThreadGivesThePointerBackFirst) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        TestApp app;
        ASSERT_FALSE(host::CGCursorIsVisible());
        shell::set_panic_hook([](const shell::PanicInfo& info) {
          glimra::restore_cursor_panic_hook(report_pointer_then_default, info);
        });
        shell::panic("boom");
      },
      testing::ExitedWithCode(101), "\npointer visible at the report\nthread 'main' panicked:\nboom\n$");
}

TEST(Pages, TheTableServesPagesDecompressedAndRefusesOtherPaths) {
  auto context = glimra::testing::real_context();
  auto index = shell::serve_asset(context.assets, "/index.html");
  ASSERT_TRUE(index) << index.error().message;
  EXPECT_EQ(index.value().body, read_web_file("index.html"));
  EXPECT_EQ(index.value().mime_type, "text/html");
  auto preview = shell::serve_asset(context.assets, "/design-preview.html");
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview.value().body, read_web_file("design-preview.html"));
  // A query string after the path still finds the script and gives its type.
  auto script = shell::serve_asset(context.assets, "/main.js?v=1");
  ASSERT_TRUE(script);
  EXPECT_EQ(script.value().mime_type, "text/javascript");
  // The paths refused are an unknown page, a path climbing out of the table, the source folder's
  // prefix, and a path without a leading slash.
  for (const char* path : {"/missing.html", "/../CMakeLists.txt", "/web/index.html", "index.html"}) {
    EXPECT_FALSE(shell::serve_asset(context.assets, path)) << path;
  }
}

TEST(Pages, ACorruptEntryIsAnErrorNotACrash) {
  // These bytes do not decompress, so serving must give an error that names Brotli rather than
  // crash.
  const uint8_t junk[] = {0xff, 0x00, 0x13, 0x37};
  const shell::Asset entries[] = {{"/bad.html", junk, sizeof junk}};
  auto served = shell::serve_asset(shell::AssetTable{entries, 1}, "/bad.html");
  ASSERT_FALSE(served);
  EXPECT_NE(served.error().message.find("Brotli"), std::string::npos);
}

TEST(Context, IdentityAndDefaultWindowIcon) {
  auto context = glimra::testing::real_context();
  EXPECT_EQ(context.identity.product_name, "Glimra");
  EXPECT_EQ(context.identity.version, "0.1.0");
  EXPECT_EQ(context.identity.description, "A cursor with eyes and a personality.");
  EXPECT_EQ(context.default_window_icon.width, 32u);
  // 4096 bytes at four RGBA bytes a pixel are 1024 pixels, which is 32 by 32 for a 32-pixel-wide
  // icon.
  EXPECT_EQ(context.default_window_icon.rgba.size(), 4096u);
  EXPECT_FALSE(context.content_security_policy.has_value());
}
