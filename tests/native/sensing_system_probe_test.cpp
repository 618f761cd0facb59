#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "platform/macos/system_probe.h"
#include "platform/macos/tool_output.h"
#include "sensing_support.h"

using glimra::AudioReading;
using glimra::BatteryReading;
using glimra::testing::Lines;

namespace {

const std::string kOsascript = "/usr/bin/osascript -e get volume settings";
const std::string kPmset = "/usr/bin/pmset -g batt";

class SystemProbe : public glimra::testing::SensingTest {
 protected:
  glimra::SystemProbe probe{handle()};

  // user, system, idle, nice
  void ticks(uint32_t user, uint32_t system, uint32_t idle, uint32_t nice) {
    host::sim::set_cpu_ticks(std::array<uint32_t, 4>{user, system, idle, nice});
  }
  Lines cpu(uint32_t busy, uint32_t idle) {
    ticks(busy, 0, idle, 0);
    probe.cpu_step();
    return take("sys");
  }
};

TEST_F(SystemProbe, TheFirstCpuSampleOnlySetsTheStateThenOnlyCrossingsAreSent) {
  ticks(100, 50, 800, 50);
  probe.cpu_step();
  EXPECT_TRUE(take("sys").empty());
  // busy +60 (user 30, system 20, nice 10) of total +120
  ticks(130, 70, 860, 60);
  probe.cpu_step();
  EXPECT_EQ(take("sys"), Lines{R"({"high":false,"load":0.5,"t":"cpu"})"});
  EXPECT_EQ(cpu(300, 960), Lines{});  // busy +40 of +140: still low
  EXPECT_EQ(cpu(400, 960), Lines{R"({"high":true,"load":1.0,"t":"cpu"})"});
  EXPECT_EQ(cpu(500, 960), Lines{});
}

TEST_F(SystemProbe, ALoadOfExactlyTheThresholdIsNotHigh) {
  cpu(0, 0);
  EXPECT_EQ(cpu(85, 15), Lines{R"({"high":false,"load":0.85,"t":"cpu"})"});
  EXPECT_EQ(cpu(85 + 86, 15 + 14), Lines{R"({"high":true,"load":0.86,"t":"cpu"})"});
}

TEST_F(SystemProbe, EqualTotalsSendNothingAndReplaceTheSample) {
  cpu(100, 100);
  EXPECT_EQ(cpu(150, 50), Lines{});  // same total of 200
  // Measured from the replaced sample: busy +10 of +10.
  EXPECT_EQ(cpu(160, 50), Lines{R"({"high":true,"load":1.0,"t":"cpu"})"});
}

TEST_F(SystemProbe, AFailedCounterReadChangesNothing) {
  cpu(100, 100);
  host::sim::set_cpu_ticks(std::nullopt);
  probe.cpu_step();
  // Still measured from the first sample: busy +10 of +100.
  EXPECT_EQ(cpu(110, 190), Lines{R"({"high":false,"load":0.1,"t":"cpu"})"});
}

TEST_F(SystemProbe, VolumeIsSentWhenFirstReadAndWhenEitherValueChanges) {
  host::sim::set_tool_stdout(kOsascript, "output volume:50, input volume:75, alert volume:100, output muted:false\n");
  probe.audio_step();
  EXPECT_EQ(take("sys"), Lines{R"({"muted":false,"t":"audio","vol":50})"});
  probe.audio_step();
  EXPECT_TRUE(take("sys").empty());
  host::sim::set_tool_stdout(kOsascript, "output volume:50, input volume:75, alert volume:100, output muted:true\n");
  probe.audio_step();
  EXPECT_EQ(take("sys"), Lines{R"({"muted":true,"t":"audio","vol":50})"});
  host::sim::set_tool_stdout(kOsascript, "output volume:100, input volume:75, alert volume:100, output muted:true\n");
  probe.audio_step();
  EXPECT_EQ(take("sys"), Lines{R"({"muted":true,"t":"audio","vol":100})"});
  // A failed run keeps what was known.
  host::sim::set_tool_output(kOsascript, std::nullopt);
  probe.audio_step();
  host::sim::set_tool_stdout(kOsascript, "output volume:100, output muted:true");
  probe.audio_step();
  EXPECT_TRUE(take("sys").empty());
}

TEST_F(SystemProbe, AHangingToolIsCutOffAtTheBoundAndChangesNothing) {
  host::sim::set_tool_stdout(kOsascript, "output volume:20, output muted:false");
  probe.audio_step();
  EXPECT_EQ(take("sys"), Lines{R"({"muted":false,"t":"audio","vol":20})"});

  host::sim::set_tool_hangs(kOsascript);
  auto started = std::chrono::steady_clock::now();
  auto step = std::async(std::launch::async, [this] { probe.audio_step(); });
  // Well past the 5 s bound, even on a loaded machine.
  bool ended = step.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  if (!ended) host::sim::release_hanging_tools();
  step.wait();
  ASSERT_TRUE(ended) << "the step waited on past its bound";
  EXPECT_GE(std::chrono::steady_clock::now() - started, glimra::kToolTimeLimit);
  EXPECT_EQ(host::sim::count_calls("cut off " + kOsascript), 1u);
  EXPECT_TRUE(take("sys").empty());

  // The cut-off run changed nothing: the same reading is not sent again.
  host::sim::set_tool_stdout(kOsascript, "output volume:20, output muted:false");
  probe.audio_step();
  EXPECT_TRUE(take("sys").empty());
}

TEST_F(SystemProbe, AFailingToolIsReadAllTheSame) {
  host::sim::set_tool_output(kOsascript, host::ProcessOutput{"output volume:7, output muted:false", "an error", 1});
  probe.audio_step();
  EXPECT_EQ(take("sys"), Lines{R"({"muted":false,"t":"audio","vol":7})"});
  EXPECT_EQ(host::sim::calls_starting_with("run "), Lines{"run " + kOsascript + " (limit 5000 ms)"});
}

TEST(ToolOutput, VolumeParsing) {
  struct Case {
    std::string text;
    std::optional<AudioReading> reading;
  };
  const Case cases[] = {
      {"output volume:50, input volume:75, alert volume:100, output muted:false", AudioReading{50, false}},
      {"output muted:true, output volume:0", AudioReading{0, true}},
      {"output volume:missing value, input volume:75, output muted:true", std::nullopt},
      {"output volume: 50, output muted:false", std::nullopt},
      {"output volume:2147483647,", AudioReading{2147483647, false}},
      {"output volume:2147483648,", std::nullopt},
      {"output volume:99999999999999999999", std::nullopt},
      {"output volume:0000000000000000000012", AudioReading{12, false}},
      {"output volume:-5", std::nullopt},
      {"", std::nullopt},
      {"output volume:40 output volume:60", AudioReading{40, false}},
      {"output muted:TRUE output volume:3", AudioReading{3, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(glimra::parse_volume_settings(c.text), c.reading) << c.text;
}

TEST(ToolOutput, BatteryParsing) {
  struct Case {
    std::string text;
    std::optional<BatteryReading> reading;
  };
  const Case cases[] = {
      {"Now drawing from 'AC Power'\n -InternalBattery-0 (id=4653155)\t100%; charged; 0:00 remaining present: true\n",
       BatteryReading{100, true}},
      {"Now drawing from 'Battery Power'\n -InternalBattery-0 (id=4653155)\t85%; discharging; 4:10 remaining present: "
       "true\n",
       BatteryReading{85, false}},
      {"Now drawing from 'AC Power'\n", std::nullopt},
      {"% then 42%", BatteryReading{42, false}},
      {"99999999999% then 7%", BatteryReading{7, false}},
      {"12 %, 30%", BatteryReading{30, false}},
      {"'AC Power' x%", std::nullopt},
      {"AC Power 64%", BatteryReading{64, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(glimra::parse_battery_report(c.text), c.reading) << c.text;
}

TEST(ToolOutput, InvalidUtf8BecomesReplacementCharacters) {
  EXPECT_EQ(glimra::decode_tool_output("a\xff" "b\xc3"), "a\uFFFD" "b\uFFFD");
  EXPECT_EQ(glimra::parse_volume_settings(glimra::decode_tool_output("\xfe\xffoutput volume:31\x80")),
            (AudioReading{31, false}));
}

TEST_F(SystemProbe, BatteryChangesAreSentAndFullOnMainsCountsAsCharging) {
  host::sim::set_tool_stdout(kPmset, "Now drawing from 'AC Power'\n -InternalBattery-0 (id=1)\t100%; charged;\n");
  probe.battery_step();
  EXPECT_EQ(take("sys"), Lines{R"({"charging":true,"level":100,"t":"battery"})"});
  probe.battery_step();
  EXPECT_TRUE(take("sys").empty());
  host::sim::set_tool_stdout(kPmset, "Now drawing from 'Battery Power'\n -InternalBattery-0 (id=1)\t100%; discharging;\n");
  probe.battery_step();
  EXPECT_EQ(take("sys"), Lines{R"({"charging":false,"level":100,"t":"battery"})"});
  host::sim::set_tool_stdout(kPmset, "Now drawing from 'Battery Power'\n");  // no battery: nothing changes
  probe.battery_step();
  host::sim::set_tool_stdout(kPmset, "Now drawing from 'Battery Power'\n -InternalBattery-0 (id=1)\t100%; discharging;\n");
  probe.battery_step();
  EXPECT_TRUE(take("sys").empty());
}

TEST_F(SystemProbe, CyclesReadTheBatteryEveryFifthTimeFromTheFirstAndStepsStayIndependent) {
  // The counters fail throughout; audio and battery are unaffected.
  host::sim::set_tool_stdout(kOsascript, "output volume:20, output muted:false");
  host::sim::set_tool_stdout(kPmset, "Now drawing from 'Battery Power'\n\t55%; discharging;");
  probe.run_cycle();
  EXPECT_EQ(take("sys"),
            (Lines{R"({"muted":false,"t":"audio","vol":20})", R"({"charging":false,"level":55,"t":"battery"})"}));
  for (int i = 1; i <= 10; ++i) probe.run_cycle();
  EXPECT_EQ(probe.cycle(), 11u);
  EXPECT_EQ(host::sim::calls_starting_with("run " + kPmset).size(), 3u);  // cycles 0, 5 and 10
  EXPECT_EQ(host::sim::calls_starting_with("run " + kOsascript).size(), 11u);
  EXPECT_EQ(host::sim::calls_starting_with("host_statistics64 3 4").size(), 11u);
}

TEST_F(SystemProbe, ReportsWhileTheCharacterIsOff) {
  set_enabled_flag(false);
  host::sim::set_tool_stdout(kOsascript, "output volume:20, output muted:false");
  probe.run_cycle();
  EXPECT_EQ(take("sys"), Lines{R"({"muted":false,"t":"audio","vol":20})"});
}

}  // namespace
