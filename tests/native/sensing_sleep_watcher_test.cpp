#include <gtest/gtest.h>

#include "platform/macos/sleep_watcher.h"
#include "sensing_support.h"

using glimra::testing::Lines;

namespace {

class SleepWatcher : public glimra::testing::SensingTest {
 protected:
  Lines allowed() { return host::sim::calls_starting_with("IOAllowPowerChange"); }
};

TEST_F(SleepWatcher, RegistersAndRunsItsLoop) {
  testing::internal::CaptureStderr();
  glimra::run_sleep_watcher(handle());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[glimra] sleep watcher active\n");
  EXPECT_EQ(host::sim::calls(),
            (Lines{"IORegisterForSystemPower", "CFRunLoopAddSource power kCFRunLoopCommonModes", "CFRunLoopRun"}));
  EXPECT_EQ(glimra::ROOT_POWER_PORT.load(), host::sim::kSimRootPowerPort);
}

TEST_F(SleepWatcher, AFailedRegistrationEndsTheThreadWithItsLine) {
  host::sim::set_power_registration_available(false);
  testing::internal::CaptureStderr();
  glimra::run_sleep_watcher(handle());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[glimra] sleep watcher: IORegisterForSystemPower failed\n");
  EXPECT_TRUE(host::sim::calls_starting_with("CFRunLoop").empty());
}

TEST_F(SleepWatcher, SleepIsAnnouncedThenAllowedAndWakeIsAnnounced) {
  testing::internal::CaptureStderr();
  glimra::run_sleep_watcher(handle());
  (void)testing::internal::GetCapturedStderr();
  set_enabled_flag(false);  // reported all the same
  host::sim::clear_calls();

  host::sim::deliver_power_message(host::kIOMessageCanSystemSleep, 11);
  EXPECT_TRUE(take("sys").empty());
  host::sim::deliver_power_message(host::kIOMessageSystemWillSleep, 12);
  EXPECT_EQ(take("sys"), Lines{R"({"t":"willsleep"})"});
  host::sim::deliver_power_message(host::kIOMessageSystemWillPowerOn, 13);
  host::sim::deliver_power_message(host::kIOMessageSystemWillNotSleep, 14);
  EXPECT_TRUE(take("sys").empty());
  host::sim::deliver_power_message(host::kIOMessageSystemHasPoweredOn, 15);
  EXPECT_EQ(take("sys"), Lines{R"({"t":"didwake"})"});

  std::string port = std::to_string(host::sim::kSimRootPowerPort);
  EXPECT_EQ(allowed(), (Lines{"IOAllowPowerChange " + port + " 11", "IOAllowPowerChange " + port + " 12"}));
}

TEST_F(SleepWatcher, WithoutUserDataNothingIsSentButSleepIsStillAllowed) {
  glimra::ROOT_POWER_PORT.store(host::sim::kSimRootPowerPort);
  glimra::on_power_message(nullptr, 0, host::kIOMessageSystemWillSleep, reinterpret_cast<void*>(21));
  glimra::on_power_message(nullptr, 0, host::kIOMessageSystemHasPoweredOn, nullptr);
  glimra::on_power_message(nullptr, 0, host::kIOMessageCanSystemSleep, reinterpret_cast<void*>(22));
  EXPECT_TRUE(take("sys").empty());
  std::string port = std::to_string(host::sim::kSimRootPowerPort);
  EXPECT_EQ(allowed(), (Lines{"IOAllowPowerChange " + port + " 21", "IOAllowPowerChange " + port + " 22"}));
}

}  // namespace
