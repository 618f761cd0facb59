// The global-shortcut grabs on a live display: the toggle chord as Linux users
// press it, one toggle per held press, and refusals that name what failed.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <gtk/gtk.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "lib/setup.h"
#include "shell/gtk/global_keys.h"
#include "x11_test_support.h"

namespace {

struct Counts {
  std::atomic<int> pressed{0}, released{0};
};

class Keys {
 public:
  Keys()
      : keys([this](const shell::Shortcut& s, shell::ShortcutState state) {
          if (!(s == glimra::TOGGLE_SHORTCUT)) return;
          (state == shell::ShortcutState::Pressed ? counts.pressed : counts.released)++;
        }) {}
  ~Keys() { (void)keys.ungrab(glimra::TOGGLE_SHORTCUT); }

  // Runs xdotool while the main loop serves the grab; waits for `presses`.
  void press(const std::string& xdotool_arguments, int presses, int releases) {
    std::atomic<bool> done{false};
    std::thread run([&] {
      EXPECT_TRUE(glimra::x11_testing::shell_command("xdotool " + xdotool_arguments));
      done = true;
    });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline &&
           !(done && counts.pressed >= presses && counts.released >= releases)) {
      g_main_context_iteration(nullptr, FALSE);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.join();
    // Anything still queued from this run counts too.
    for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  }

  Counts counts;
  shell::gtk::GlobalKeys keys;
};

bool gtk_ready() {
  // No accessibility bus: it would start a session bus that outlives the test.
  setenv("NO_AT_BRIDGE", "1", 1);
  setenv("GTK_A11Y", "none", 1);
  return glimra::x11_testing::private_display() && gtk_init_check(nullptr, nullptr);
}

TEST(GlobalKeys, TheToggleIsSuperShiftCAndAHeldChordIsOnePress) {
  if (!gtk_ready()) GTEST_SKIP() << "no Xvfb";
  Keys k;
  ASSERT_TRUE(k.keys.grab(glimra::TOGGLE_SHORTCUT));

  k.press("key ctrl+shift+c", 0, 0);  // copy in a terminal: not ours
  EXPECT_EQ(k.counts.pressed, 0);

  k.press("key super+shift+c", 1, 1);
  EXPECT_EQ(k.counts.pressed, 1);
  EXPECT_EQ(k.counts.released, 1);

  // Held past the keyboard's repeat delay, with the modifiers let go first.
  k.press("keydown super+shift+c sleep 1.5 keyup super+shift keyup c", 2, 2);
  EXPECT_EQ(k.counts.pressed, 2);
  EXPECT_EQ(k.counts.released, 2);

  k.press("key super+shift+c", 3, 3);
  EXPECT_EQ(k.counts.pressed, 3);
}

TEST(GlobalKeys, AChordTakenByAnotherProgramOrAKeyWithoutAKeyCodeIsRefusedByName) {
  if (!gtk_ready()) GTEST_SKIP() << "no Xvfb";
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  KeyCode c = XKeysymToKeycode(other, XStringToKeysym("c"));
  XGrabKey(other, c, Mod4Mask | ShiftMask, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
  XSync(other, False);

  Keys k;
  auto taken = k.keys.grab(glimra::TOGGLE_SHORTCUT);
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().message,
            "the shortcut Super+Shift+C is already taken by another program or the window manager");
  XCloseDisplay(other);
  EXPECT_TRUE(k.keys.grab(glimra::TOGGLE_SHORTCUT));

  // X reads a key code beyond its range as "any key".
  for (uint32_t key : {248u, 300u, 0xffffu}) {
    auto refused = k.keys.grab(shell::Shortcut{shell::Modifiers{}, key});
    ASSERT_FALSE(refused) << key;
    EXPECT_EQ(refused.error().message, "the shortcut key " + std::to_string(key) + " has no X key code");
  }
}

}  // namespace
