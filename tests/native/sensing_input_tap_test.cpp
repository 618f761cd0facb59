#include <gtest/gtest.h>

#include "host/event_tap.h"
#include "platform/macos/input_tap.h"
#include "sensing_support.h"

using glimra::testing::Lines;

namespace {

constexpr host::CGEventFlags kCommand = host::kCGEventFlagMaskCommand;
constexpr host::CGEventFlags kShift = host::kCGEventFlagMaskShift;
constexpr host::CGEventFlags kControl = host::kCGEventFlagMaskControl;
constexpr host::CGEventFlags kOption = host::kCGEventFlagMaskAlternate;

host::CGEvent key(int64_t code, host::CGEventFlags flags = 0) {
  host::CGEvent e{host::kCGEventKeyDown, flags};
  e.key_code = code;
  return e;
}

host::CGEvent scroll(int64_t point, int64_t line, host::CGEventFlags flags = 0) {
  host::CGEvent e{host::kCGEventScrollWheel, flags};
  e.point_delta_axis1 = point;
  e.line_delta_axis1 = line;
  return e;
}

host::CGEvent button(host::CGEventType type, int64_t clicks = 0) {
  host::CGEvent e{type};
  e.click_state = clicks;
  return e;
}

class InputTap : public glimra::testing::SensingTest {
 protected:
  // A tap stored by an earlier test in this process must not count.
  InputTap() { glimra::EVENT_TAP.store(nullptr); }

  // The tap made as at start-up; its simulated run loop returns at once.
  void start_tap() { glimra::run_input_tap(handle()); }

  // The "input" payload one event sends, if any, through the live tap.
  Lines send(const host::CGEvent& event) {
    host::sim::deliver_input_event(event);
    return take("input");
  }
};

TEST_F(InputTap, StartsListenOnlyOnTheSessionWithItsMaskAndRunsItsLoop) {
  testing::internal::CaptureStderr();
  start_tap();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[glimra] event tap active (mouse + scroll + keys)\n");
  EXPECT_EQ(host::sim::calls(), (Lines{"CGEventTapCreate 1 0 1 0x40041e", "CFMachPortCreateRunLoopSource 0",
                                      "CFRunLoopAddSource event-tap kCFRunLoopCommonModes", "CGEventTapEnable true",
                                      "CFRunLoopRun"}));
  EXPECT_NE(glimra::EVENT_TAP.load(), nullptr);
}

TEST_F(InputTap, WithoutATapItSaysWhyAndOpensTheInputMonitoringPane) {
  host::sim::set_event_tap_available(false);
  testing::internal::CaptureStderr();
  start_tap();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[glimra] event tap unavailable \u2014 grant Input Monitoring to Glimra (System Settings \u2192 Privacy & "
            "Security \u2192 Input Monitoring). Clicks/keys/scroll reactions are disabled until then.\n");
  EXPECT_EQ(host::sim::calls_starting_with("open "),
            Lines{"open x-apple.systempreferences:com.apple.preference.security?Privacy_ListenEvent"});
  EXPECT_TRUE(host::sim::calls_starting_with("CFRunLoop").empty());
}

TEST_F(InputTap, WithoutARunLoopSourceTheThreadEndsBeforeItsLoop) {
  host::sim::set_tap_run_loop_source_available(false);
  testing::internal::CaptureStderr();
  start_tap();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[glimra] event tap: failed to make run-loop source\n");
  EXPECT_TRUE(host::sim::calls_starting_with("CFRunLoop").empty());
  EXPECT_EQ(host::sim::count_calls("CGEventTapEnable true"), 0u);
  EXPECT_FALSE(host::sim::deliver_input_event(key(0)));
}

TEST_F(InputTap, ADoubleClickSendsDownUpDownUpWithClicksOneAndTwo) {
  start_tap();
  Lines sent;
  for (auto& e : {button(host::kCGEventLeftMouseDown, 1), button(host::kCGEventLeftMouseUp, 1),
                  button(host::kCGEventLeftMouseDown, 2), button(host::kCGEventLeftMouseUp, 2)}) {
    for (auto& p : send(e)) sent.push_back(p);
  }
  EXPECT_EQ(sent, (Lines{R"({"b":"left","t":"down"})", R"({"b":"left","clicks":1,"t":"up"})",
                         R"({"b":"left","t":"down"})", R"({"b":"left","clicks":2,"t":"up"})"}));
}

TEST_F(InputTap, RightButtonSendsRightclickAndUpWhileOtherButtonsSendNothing) {
  start_tap();
  EXPECT_EQ(send(button(host::kCGEventRightMouseDown, 1)), Lines{R"({"t":"rightclick"})"});
  EXPECT_EQ(send(button(host::kCGEventRightMouseUp, 1)), Lines{R"({"b":"right","t":"up"})"});
  // The tap does not even listen to other buttons; handed over anyway, they send nothing.
  EXPECT_FALSE(host::sim::deliver_input_event(button(host::kCGEventOtherMouseDown, 1)));
  host::CGEvent middle = button(host::kCGEventOtherMouseDown, 1);
  glimra::InputTapRecord record{handle()};
  glimra::on_input_event(nullptr, host::kCGEventOtherMouseDown, &middle, &record);
  glimra::on_input_event(nullptr, 0x7777, &middle, &record);
  EXPECT_TRUE(take("input").empty());
}

struct ShortcutCase {
  int64_t code;
  host::CGEventFlags flags;
  const char* sent;  // null: nothing
};

TEST_F(InputTap, TheShortcutTableWithItsShiftRules) {
  start_tap();
  const ShortcutCase cases[] = {
      {0, kCommand, "selectall"},        {0, kCommand | kShift, "selectall"},
      {6, kCommand, "undo"},             {6, kCommand | kShift, nullptr},
      {8, kCommand, "copy"},             {8, kCommand | kShift, "copy"},
      {8, kCommand | kControl, "copy"},  {8, kCommand | kOption, "copy"},
      {9, kCommand, "paste"},            {9, kCommand | kShift, "paste"},
      {20, kCommand | kShift, "screenshot"}, {21, kCommand | kShift, "screenshot"},
      {23, kCommand | kShift, "screenshot"}, {20, kCommand, nullptr},
      {21, kCommand, nullptr},           {23, kCommand, nullptr},
      {22, kCommand | kShift, nullptr},  {24, kCommand, "zoomin"},
      {24, kCommand | kShift, "zoomin"}, {27, kCommand, "zoomout"},
      {27, kCommand | kShift, "zoomout"}, {35, kCommand, "print"},
      {35, kCommand | kShift, "print"},  {12, kCommand, nullptr},  // Command+Q
      {49, kCommand, nullptr},
  };
  for (const auto& c : cases) {
    Lines expected;
    if (c.sent) expected.push_back(std::string(R"({"a":")") + c.sent + R"(","t":"key"})");
    EXPECT_EQ(send(key(c.code, c.flags)), expected) << "key code " << c.code << " flags " << std::hex << c.flags;
  }
}

TEST_F(InputTap, PlainKeysAreTypingAndControlOrOptionKeysSendNothing) {
  start_tap();
  const Lines typing{R"({"t":"typing"})"};
  EXPECT_EQ(send(key(0)), typing);                                   // a letter
  EXPECT_EQ(send(key(0, kShift)), typing);                           // Shift+letter
  EXPECT_EQ(send(key(126, host::kCGEventFlagMaskAlphaShift)), typing);  // an arrow, Caps Lock on
  EXPECT_EQ(send(key(53)), typing);                                  // Escape
  EXPECT_EQ(send(key(0, kControl)), Lines{});                        // Control+A
  EXPECT_EQ(send(key(14, kOption)), Lines{});                        // Option+E
  EXPECT_EQ(send(key(8, kControl | kShift)), Lines{});               // the toggle shortcut
}

TEST_F(InputTap, ScrollAmountsAndCommandScrollZooms) {
  start_tap();
  EXPECT_EQ(send(scroll(-7, -1)), Lines{R"({"dy":-7,"t":"scroll"})"});
  EXPECT_EQ(send(scroll(0, 3)), Lines{R"({"dy":30,"t":"scroll"})"});
  EXPECT_EQ(send(scroll(0, 0)), Lines{R"({"dy":0,"t":"scroll"})"});  // purely horizontal
  EXPECT_EQ(send(scroll(0, 0, kCommand)), Lines{R"({"a":"zoomin","t":"key"})"});
  EXPECT_EQ(send(scroll(0, -2, kCommand)), Lines{R"({"a":"zoomout","t":"key"})"});
  EXPECT_EQ(send(scroll(5, 0, kCommand | kShift)), Lines{R"({"a":"zoomin","t":"key"})"});
}

TEST_F(InputTap, ADisabledNoticeSwitchesTheTapBackOnAndSendsNothing) {
  start_tap();
  for (host::CGEventType notice : {host::kCGEventTapDisabledByTimeout, host::kCGEventTapDisabledByUserInput}) {
    host::sim::disable_event_tap(notice);
    EXPECT_TRUE(host::sim::event_tap_enabled());
    EXPECT_TRUE(take("input").empty());
    EXPECT_EQ(send(key(0)), Lines{R"({"t":"typing"})"});
  }
}

TEST_F(InputTap, KeepsReportingWhileTheCharacterIsOffAndNeedsItsRecord) {
  start_tap();
  set_enabled_flag(false);
  EXPECT_EQ(send(button(host::kCGEventLeftMouseDown, 1)), Lines{R"({"b":"left","t":"down"})"});
  host::CGEvent e = key(0);
  EXPECT_EQ(glimra::on_input_event(nullptr, host::kCGEventKeyDown, &e, nullptr), &e);
  EXPECT_TRUE(take("input").empty());
}

}  // namespace
