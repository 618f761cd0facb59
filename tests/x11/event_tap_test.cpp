// The input tap where X gives it nothing to read: its failure is said in the words of an X session.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "host/event_tap.h"

namespace {

host::CGEventRef pass_on(host::CGEventTapProxy, host::CGEventType, host::CGEventRef event, void*) { return event; }

TEST(EventTap, WithoutADisplayToReadTheTapIsNotMadeAndWhyIsSaid) {
  const char* display = std::getenv("DISPLAY");
  std::optional<std::string> kept = display ? std::optional<std::string>(display) : std::nullopt;
  setenv("DISPLAY", "", 1);
  testing::internal::CaptureStderr();
  host::CFMachPortRef tap = host::CGEventTapCreate(host::kCGSessionEventTap, host::kCGHeadInsertEventTap,
                                                   host::kCGEventTapOptionListenOnly, 0, pass_on, nullptr);
  std::string said = testing::internal::GetCapturedStderr();
  if (kept) {
    setenv("DISPLAY", kept->c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
  EXPECT_EQ(tap, nullptr);
  EXPECT_EQ(said, "[glimra] the X display cannot be opened for input: clicks, keys and scrolling are not followed\n");
}

}  // namespace
