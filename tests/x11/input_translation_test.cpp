#include <gtest/gtest.h>

#include "host/x11/click_counter.h"
#include "host/x11/input_translator.h"
#include "host/x11/mac_key_codes.h"
#include "host/x11/raw_scroll.h"
#include "host/x11/xsettings.h"

using host::x11::ClickCounter;
using host::x11::InputTranslator;

namespace {

// Server key codes (Linux input codes + 8) of a few keys.
constexpr uint32_t kKeyA = 38, kKeyC = 54, kKeyZ = 52, kKey3 = 12, kPrint = 107;
constexpr uint32_t kControlL = 37, kControlR = 105, kShiftL = 50, kAltL = 64, kAltGr = 108, kSuperL = 133;
constexpr uint32_t kCapsLock = 66;

TEST(MacKeyCodes, TheUsTableByPosition) {
  struct Row {
    uint32_t evdev;
    int64_t mac;
  };
  // The keyboard row by row, then the navigation block and keypad.
  const Row rows[] = {
      {1, 53},   {59, 122}, {60, 120}, {61, 99},  {62, 118}, {63, 96},  {64, 97},  {65, 98},  {66, 100}, {67, 101},
      {68, 109}, {87, 103}, {88, 111}, {41, 50},  {2, 18},   {3, 19},   {4, 20},   {5, 21},   {6, 23},   {7, 22},
      {8, 26},   {9, 28},   {10, 25},  {11, 29},  {12, 27},  {13, 24},  {14, 51},  {15, 48},  {16, 12},  {17, 13},
      {18, 14},  {19, 15},  {20, 17},  {21, 16},  {22, 32},  {23, 34},  {24, 31},  {25, 35},  {26, 33},  {27, 30},
      {43, 42},  {30, 0},   {31, 1},   {32, 2},   {33, 3},   {34, 5},   {35, 4},   {36, 38},  {37, 40},  {38, 37},
      {39, 41},  {40, 39},  {28, 36},  {86, 10},  {44, 6},   {45, 7},   {46, 8},   {47, 9},   {48, 11},  {49, 45},
      {50, 46},  {51, 43},  {52, 47},  {53, 44},  {57, 49},  {110, 114}, {102, 115}, {104, 116}, {111, 117},
      {107, 119}, {109, 121}, {103, 126}, {108, 125}, {105, 123}, {106, 124}, {69, 71}, {98, 75}, {55, 67},
      {74, 78},  {71, 89},  {72, 91},  {73, 92},  {78, 69},  {75, 86},  {76, 87},  {77, 88},  {79, 83},  {80, 84},
      {81, 85},  {96, 76},  {82, 82},  {83, 65},  {117, 81}, {127, 110}, {183, 105}, {190, 90},
  };
  for (const auto& row : rows) EXPECT_EQ(host::x11::mac_key_code_from_evdev(row.evdev), row.mac) << row.evdev;
  // Modifiers are flag changes on macOS; media keys are system events; and beyond the table there is nothing.
  for (uint32_t none : {29u, 42u, 54u, 56u, 58u, 97u, 100u, 125u, 126u, 113u, 114u, 115u, 164u, 0u, 255u, 4096u}) {
    EXPECT_EQ(host::x11::mac_key_code_from_evdev(none), std::nullopt) << none;
  }
}

TEST(InputTranslator, ControlIsCommandAltIsOptionSuperIsControl) {
  InputTranslator t;
  EXPECT_EQ(t.key_press(5, kControlL), std::nullopt);  // modifiers send no key press
  auto copy = t.key_press(5, kKeyC);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->type, host::kCGEventKeyDown);
  EXPECT_EQ(copy->key_code, 8);
  EXPECT_EQ(copy->flags, host::kCGEventFlagMaskCommand);
  t.key_release(5, kControlL);

  struct Case {
    uint32_t modifier;
    host::CGEventFlags flag;
  };
  for (const Case& c : {Case{kControlR, host::kCGEventFlagMaskCommand}, Case{kShiftL, host::kCGEventFlagMaskShift},
                        Case{kAltL, host::kCGEventFlagMaskAlternate}, Case{kAltGr, host::kCGEventFlagMaskAlternate},
                        Case{kSuperL, host::kCGEventFlagMaskControl}, Case{kCapsLock, 0}}) {
    t.key_press(5, c.modifier);
    EXPECT_EQ(t.key_press(5, kKeyA)->flags, c.flag) << c.modifier;
    t.key_release(5, c.modifier);
    EXPECT_EQ(t.flags(), 0u);
  }
}

TEST(InputTranslator, ModifiersHeldOnTwoKeyboardsCountUntilBothAreUp) {
  InputTranslator t;
  t.key_press(5, kControlL);
  t.key_press(9, kControlL);
  t.key_release(5, kControlL);
  EXPECT_EQ(t.flags(), host::kCGEventFlagMaskCommand);
  t.key_release(9, kControlL);
  t.key_release(9, kControlL);  // a second release is harmless
  EXPECT_EQ(t.flags(), 0u);
}

TEST(InputTranslator, TheToggleIsSuperShiftCWhileControlShiftCIsCopyAndPrintScreenIsTheScreenshotShortcut) {
  InputTranslator t;
  t.key_press(5, kSuperL);
  t.key_press(5, kShiftL);
  auto toggle = t.key_press(5, kKeyC);
  EXPECT_EQ(toggle->flags, host::kCGEventFlagMaskControl | host::kCGEventFlagMaskShift);
  EXPECT_EQ(toggle->key_code, 8);
  t.key_release(5, kSuperL);
  // Control+Shift+C copies in a terminal: a Command shortcut.
  t.key_press(5, kControlL);
  EXPECT_EQ(t.key_press(5, kKeyC)->flags, host::kCGEventFlagMaskCommand | host::kCGEventFlagMaskShift);
  t.key_release(5, kShiftL);
  t.key_release(5, kControlL);

  auto print = t.key_press(5, kPrint);
  EXPECT_EQ(print->key_code, 20);
  EXPECT_EQ(print->flags, host::kCGEventFlagMaskCommand | host::kCGEventFlagMaskShift);
  t.key_press(5, kAltL);
  EXPECT_EQ(t.key_press(5, kPrint)->flags,
            host::kCGEventFlagMaskCommand | host::kCGEventFlagMaskShift | host::kCGEventFlagMaskAlternate);
  EXPECT_EQ(t.key_press(5, kKey3)->key_code, 20);  // the 3 key itself is a plain key
}

TEST(InputTranslator, RepeatsCarryTheModifiersHeldNow) {
  InputTranslator t;
  t.key_press(5, kKeyZ);
  EXPECT_EQ(t.key_repeat(kKeyZ)->flags, 0u);
  t.key_press(5, kControlL);
  EXPECT_EQ(t.key_repeat(kKeyZ)->flags, host::kCGEventFlagMaskCommand);
  EXPECT_EQ(t.key_repeat(kControlL), std::nullopt);
  EXPECT_TRUE(t.is_modifier(kSuperL));
  EXPECT_FALSE(t.is_modifier(kKeyZ));
}

// The modifier mapping of a US layout with Caps Lock as Control and Alt and
// Super swapped (ctrl:nocaps, altwin:swap_alt_win), as X reports it.
TEST(InputTranslator, ModifiersFollowTheLayoutsModifierMappingNotKeyPositions) {
  using Slot = InputTranslator::ModifierSlotKey;
  const std::vector<Slot> slots = {
      {0, kShiftL, {"Shift_L"}},  {2, kControlL, {"Control_L"}}, {2, kCapsLock, {"Control_L"}},
      {2, kControlR, {"Control_R"}}, {3, kSuperL, {"Alt_L", "Meta_L"}}, {3, kAltGr, {"Alt_R", "Meta_R"}},
      {4, 77, {"Num_Lock"}},      {6, kAltL, {"Super_L"}},       {7, 92, {"ISO_Level3_Shift"}},
      {1, 0, {}},
  };
  InputTranslator t;
  t.set_modifier_keys(InputTranslator::modifier_keys_from(slots));
  struct Case {
    uint32_t modifier;
    host::CGEventFlags flag;
  };
  for (const Case& c : {Case{kCapsLock, host::kCGEventFlagMaskCommand}, Case{kSuperL, host::kCGEventFlagMaskAlternate},
                        Case{kAltL, host::kCGEventFlagMaskControl}, Case{kShiftL, host::kCGEventFlagMaskShift},
                        Case{92, host::kCGEventFlagMaskAlternate}}) {
    EXPECT_EQ(t.key_press(5, c.modifier), std::nullopt) << c.modifier;
    EXPECT_EQ(t.key_press(5, kKeyC)->flags, c.flag) << c.modifier;
    t.key_release(5, c.modifier);
  }
  // Caps+C is copy; Num Lock is a key of its own.
  t.key_press(5, kCapsLock);
  EXPECT_EQ(t.key_press(5, kKeyC)->key_code, 8);
  EXPECT_FALSE(t.is_modifier(77));
  // A new mapping lets go of what is no modifier any more.
  t.set_modifier_keys(InputTranslator::modifier_keys_from({{2, kControlL, {"Control_L"}}}));
  EXPECT_EQ(t.flags(), 0u);
}

TEST(InputTranslator, AnUnpluggedKeyboardLeavesNoModifierHeld) {
  InputTranslator t;
  t.key_press(5, kControlL);
  t.key_press(9, kShiftL);
  t.forget_device(5);
  EXPECT_EQ(t.flags(), host::kCGEventFlagMaskShift);
  t.forget_device(9);
  EXPECT_EQ(t.flags(), 0u);
}

TEST(ClickCounter, CountsPressesOfOneButtonWithinTimeAndDistance) {
  ClickCounter c({400, 5});
  EXPECT_EQ(c.press(1, 1000, 10, 10), 1);
  EXPECT_EQ(c.release(1), 1);
  EXPECT_EQ(c.press(1, 1300, 14, 6), 2);
  EXPECT_EQ(c.release(1), 2);
  EXPECT_EQ(c.press(1, 1700, 14, 6), 3);  // exactly the double-click time
  EXPECT_EQ(c.press(1, 2101, 14, 6), 1);  // too late
  EXPECT_EQ(c.press(1, 2200, 20, 6), 1);  // too far
  EXPECT_EQ(c.press(3, 2300, 20, 6), 1);  // another button
  EXPECT_EQ(c.press(1, 2400, 20, 6), 1);
  // The server's clock wraps after 49 days.
  EXPECT_EQ(c.press(1, 0xFFFFFF00u, 0, 0), 1);
  EXPECT_EQ(c.press(1, 0x40u, 0, 0), 2);
}

TEST(InputTranslator, ButtonsBecomeMacEventsWithTheirClickState) {
  InputTranslator t({400, 5});
  auto down = t.button_press(1, 100, 0, 0);
  EXPECT_EQ(down->type, host::kCGEventLeftMouseDown);
  EXPECT_EQ(t.button_release(1)->click_state, 1);
  EXPECT_EQ(t.button_press(1, 200, 0, 0)->click_state, 2);
  auto up = t.button_release(1);
  EXPECT_EQ(up->type, host::kCGEventLeftMouseUp);
  EXPECT_EQ(up->click_state, 2);
  EXPECT_EQ(t.button_press(3, 300, 0, 0)->type, host::kCGEventRightMouseDown);
  EXPECT_EQ(t.button_release(3)->type, host::kCGEventRightMouseUp);
  EXPECT_EQ(t.button_press(2, 400, 0, 0)->type, host::kCGEventOtherMouseDown);
  EXPECT_EQ(t.button_release(9)->type, host::kCGEventOtherMouseUp);
}

TEST(InputTranslator, WheelButtonsAndSmoothScrollingGiveVerticalDeltasWithTheMacSign) {
  InputTranslator t;
  auto up = t.button_press(4, 0, 0, 0);
  EXPECT_EQ(up->type, host::kCGEventScrollWheel);
  EXPECT_EQ(up->point_delta_axis1, 0);
  EXPECT_EQ(up->line_delta_axis1, 1);
  EXPECT_EQ(t.wheel_button(5).line_delta_axis1, -1);
  for (uint32_t horizontal : {6u, 7u}) {
    auto e = t.wheel_button(horizontal);
    EXPECT_EQ(e.type, host::kCGEventScrollWheel);
    EXPECT_EQ(e.line_delta_axis1, 0);
    EXPECT_EQ(e.point_delta_axis1, 0);
  }
  EXPECT_EQ(t.button_release(4), std::nullopt);

  // One unit down is one line down: ten points.
  auto down = t.smooth_scroll(12, 1.0);
  EXPECT_EQ(down.point_delta_axis1, -10);
  EXPECT_EQ(down.line_delta_axis1, -1);
  EXPECT_EQ(t.smooth_scroll(12, -0.25).point_delta_axis1, 2);
  // Fractions of a point add up.
  EXPECT_EQ(t.smooth_scroll(12, -0.05).point_delta_axis1, 1);  // 0.5 carried + 0.5
  auto sideways = t.smooth_scroll(12, std::nullopt);
  EXPECT_EQ(sideways.point_delta_axis1, 0);
  EXPECT_EQ(sideways.line_delta_axis1, 0);
  EXPECT_EQ(t.smooth_scroll(12, 1e300).point_delta_axis1, -10'000'000'000);
  EXPECT_EQ(t.smooth_scroll(13, std::numeric_limits<double>::quiet_NaN()).point_delta_axis1, 0);
}

std::string xsettings_blob(bool big_endian) {
  std::string blob;
  auto u8 = [&](uint8_t v) { blob += char(v); };
  auto u16 = [&](uint16_t v) {
    if (big_endian) { u8(uint8_t(v >> 8)); u8(uint8_t(v)); } else { u8(uint8_t(v)); u8(uint8_t(v >> 8)); }
  };
  auto u32 = [&](uint32_t v) {
    if (big_endian) { u16(uint16_t(v >> 16)); u16(uint16_t(v)); } else { u16(uint16_t(v)); u16(uint16_t(v >> 16)); }
  };
  auto name = [&](uint8_t type, const std::string& n) {
    u8(type);
    u8(0);
    u16(uint16_t(n.size()));
    blob += n;
    while (blob.size() % 4) u8(0);
    u32(7);  // last change serial
  };
  u8(big_endian ? 1 : 0);
  u8(0); u8(0); u8(0);
  u32(42);
  u32(4);
  name(1, "Net/ThemeName");
  u32(7);
  blob += "Adwaita";
  blob += '\0';
  name(0, "Net/DoubleClickTime");
  u32(250);
  name(2, "Net/SomeColor");
  u32(0); u32(0);
  name(0, "Net/DoubleClickDistance");
  u32(8);
  return blob;
}

TEST(XSettings, IntegersAreReadInEitherByteOrderAndAFaultStopsTheReading) {
  for (bool big : {false, true}) {
    auto settings = host::x11::parse_xsettings_integers(xsettings_blob(big));
    EXPECT_EQ(settings.at("Net/DoubleClickTime"), 250);
    EXPECT_EQ(settings.at("Net/DoubleClickDistance"), 8);
    EXPECT_EQ(settings.count("Net/ThemeName"), 0u);
  }
  std::string blob = xsettings_blob(false);
  for (std::size_t cut = 0; cut < blob.size(); ++cut) host::x11::parse_xsettings_integers(blob.substr(0, cut));
  EXPECT_TRUE(host::x11::parse_xsettings_integers(std::string(12, '\xff')).empty());
}

}  // namespace

namespace {

using host::x11::RawScroll;

// Touchpad scrolling arrives as raw valuator motion: it goes through the
// translator's smooth scrolling as wheel steps do, one step a line.
TEST(RawScroll, ValuatorMotionBecomesScrollUnitsLikeWheelSteps) {
  RawScroll scroll;
  RawScroll::Axes axes;
  axes[12][2] = {false, 15.0, false};  // horizontal
  axes[12][3] = {true, 15.0, false};   // vertical, 15 units a step
  axes[14][3] = {true, 120.0, true};   // an absolute wheel position
  scroll.set_axes(axes);
  EXPECT_TRUE(scroll.device_scrolls(12, true));
  EXPECT_FALSE(scroll.device_scrolls(13, true));

  InputTranslator t;
  auto units = scroll.motion(12, {{0, 4.0}, {3, 30.0}});  // pointer x, then two steps down
  ASSERT_TRUE(units);
  EXPECT_EQ(t.smooth_scroll(12, *units).point_delta_axis1, t.wheel_button(5).line_delta_axis1 * 20);
  EXPECT_EQ(*scroll.motion(12, {{3, -3.75}}), -0.25);
  EXPECT_EQ(*scroll.motion(12, {{2, 9.0}}), std::nullopt);  // sideways only
  EXPECT_EQ(scroll.motion(12, {{0, 9.0}}), std::nullopt);   // no scroll axis moved
  EXPECT_EQ(scroll.motion(99, {{3, 9.0}}), std::nullopt);   // no such device

  // Absolute valuators count from their first position.
  EXPECT_EQ(scroll.motion(14, {{3, 1200.0}}), std::nullopt);
  EXPECT_EQ(*scroll.motion(14, {{3, 1440.0}}), 2.0);
  // New device descriptions start over.
  scroll.set_axes(axes);
  EXPECT_EQ(scroll.motion(14, {{3, 2000.0}}), std::nullopt);
}

TEST(RawScroll, TouchScreenTapsCountAsClicksWhileEmulatedWheelStepsDoNot) {
  struct Case {
    uint32_t button;
    bool emulated;
    bool counts;
  };
  for (const Case& c : {Case{1, true, true}, Case{3, true, true}, Case{1, false, true}, Case{4, true, false},
                        Case{5, true, false}, Case{7, true, false}, Case{4, false, true}, Case{8, true, true}}) {
    EXPECT_EQ(host::x11::counts_as_button(c.button, c.emulated), c.counts) << c.button << " " << c.emulated;
  }
}

}  // namespace
