#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "host/process.h"
#include "host/x11/child_process.h"
#include "host/x11/proc_stat.h"
#include "host/x11/tool_stand_ins.h"
#include "platform/macos/tool_output.h"

namespace {

const std::filesystem::path kFixtures = GLIMRA_FIXTURES;

// The whole text of one fixture file, read through its stream buffer in a single insertion.
std::string fixture(const std::string& name) {
  std::ifstream in(kFixtures / name);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The full battery path: the sysfs tree is rendered as pmset text, then parsed by the same parser
// the macOS build uses. A tree with no report gives nullopt without reaching the parser.
std::optional<glimra::BatteryReading> battery_of(const std::string& tree) {
  auto report = host::x11::battery_report_from_sysfs(kFixtures / "power_supply" / tree);
  if (!report) return std::nullopt;
  return glimra::parse_battery_report(*report);
}

// Exact text: mains power gives 'AC Power' and "charged", battery power gives 'Battery Power' and
// "discharging", and neither gives an estimate.
TEST(BatteryStandIn, PrintsPmsetsFormatFromThePowerSupplyTree) {
  EXPECT_EQ(*host::x11::battery_report_from_sysfs(kFixtures / "power_supply" / "laptop_full_on_mains"),
            "Now drawing from 'AC Power'\n -InternalBattery-0 (id=0)\t100%; charged; (no estimate) present: true\n");
  EXPECT_EQ(*host::x11::battery_report_from_sysfs(kFixtures / "power_supply" / "laptop_on_battery"),
            "Now drawing from 'Battery Power'\n -InternalBattery-0 (id=0)\t85%; discharging; (no estimate) present: "
            "true\n");
}

// A reading holds the level and whether it is charging. A nullopt reading comes from two cases: a
// tree that still prints the mains line but no battery line, and a tree that prints nothing (both
// shown below).
TEST(BatteryStandIn, WhatTheProbeReadsFromEachTree) {
  struct Case {
    const char* tree;
    std::optional<glimra::BatteryReading> reading;
  };
  const Case cases[] = {
      {"laptop_full_on_mains", glimra::BatteryReading{100, true}},
      {"laptop_on_battery", glimra::BatteryReading{85, false}},
      {"laptop_charging_over_usb_c", glimra::BatteryReading{42, true}},
      {"battery_without_adapter_charging", glimra::BatteryReading{60, true}},
      {"energy_counters_only", glimra::BatteryReading{75, false}},
      // Two batteries are one: the energy over both, charging when one is.
      {"two_batteries_one_charging", glimra::BatteryReading{67, true}},
      {"two_batteries_discharging", glimra::BatteryReading{61, false}},
      {"desktop", std::nullopt},                // on mains, no level
      {"mouse_battery_only", std::nullopt},     // a device's battery is not the computer's
      {"absent_battery", std::nullopt},
      {"no_such_tree", std::nullopt},
  };
  // Streaming the tree name labels whichever case fails.
  for (const auto& c : cases) EXPECT_EQ(battery_of(c.tree), c.reading) << c.tree;
  // The desktop tree's report has only the power-source line, and that is why its parsed reading
  // is nullopt.
  EXPECT_EQ(*host::x11::battery_report_from_sysfs(kFixtures / "power_supply" / "desktop"), "Now drawing from 'AC Power'\n");
  EXPECT_EQ(host::x11::battery_report_from_sysfs(kFixtures / "power_supply" / "no_such_tree"), std::nullopt);
}

// The volume text joins two pactl outputs, the volume and the mute state. The input volume is
// always printed as "missing value".
TEST(VolumeStandIn, PrintsOsascriptsFormatFromTheSoundServersClient) {
  auto stereo = host::x11::volume_settings_from_pactl(fixture("pactl/volume_stereo.txt"), fixture("pactl/mute_no.txt"));
  EXPECT_EQ(*stereo, "output volume:40, input volume:missing value, alert volume:100, output muted:false\n");
  struct Case {
    const char* volume;
    const char* mute;
    std::optional<glimra::AudioReading> reading;
  };
  const Case cases[] = {
      {"pactl/volume_stereo.txt", "pactl/mute_no.txt", glimra::AudioReading{40, false}},
      {"pactl/volume_unbalanced.txt", "pactl/mute_yes.txt", glimra::AudioReading{72, true}},
      {"pactl/volume_mono_loud.txt", "pactl/mute_no.txt", glimra::AudioReading{130, false}},
      {"pactl/no_server.txt", "pactl/no_server.txt", std::nullopt},
      {"pactl/volume_stereo.txt", "pactl/no_server.txt", std::nullopt},
  };
  for (const auto& c : cases) {
    auto text = host::x11::volume_settings_from_pactl(fixture(c.volume), fixture(c.mute));
    EXPECT_EQ(text ? glimra::parse_volume_settings(*text) : std::nullopt, c.reading) << c.volume << " " << c.mute;
  }
  // wpctl prints a fraction, so 0.40 becomes 40 and 1.00 becomes 100. A "[MUTED]" tag sets muted,
  // and a value that is not a number gives nullopt.
  EXPECT_EQ(glimra::parse_volume_settings(*host::x11::volume_settings_from_wpctl("Volume: 0.40\n")),
            (glimra::AudioReading{40, false}));
  EXPECT_EQ(glimra::parse_volume_settings(*host::x11::volume_settings_from_wpctl("Volume: 1.00 [MUTED]\n")),
            (glimra::AudioReading{100, true}));
  EXPECT_EQ(host::x11::volume_settings_from_wpctl("Could not connect to PipeWire\n"), std::nullopt);
  EXPECT_EQ(host::x11::volume_settings_from_wpctl("Volume: lots\n"), std::nullopt);
}

TEST(ProcStat, TheFirstLineInMacOsTerms) {
  // user nice system idle iowait irq softirq steal guest guest_nice
  auto ticks = host::x11::cpu_ticks_from_proc_stat("cpu  100 20 300 4000 50 6 7 0 0 0\ncpu0 1 2 3 4\n");
  // Order {user, system, idle, nice}: system is 300+6+7 = 313 (with irq and softirq), and idle is
  // 4000+50 = 4050 (with iowait).
  EXPECT_EQ(ticks, (std::array<uint32_t, 4>{100, 313, 4050, 20}));
  EXPECT_EQ(host::x11::cpu_ticks_from_proc_stat("cpu 1 2 3 4"), (std::array<uint32_t, 4>{1, 3, 4, 2}));
  // Counters wrap as 32-bit ones.
  EXPECT_EQ(host::x11::cpu_ticks_from_proc_stat("cpu 4294967297 0 0 0")->at(0), 1u);
  // The rejected inputs are: empty text, a per-core line only, too few fields, a non-numeric
  // field, and a line other than "cpu".
  for (const char* bad : {"", "cpu0 1 2 3 4", "cpu 1 2 3", "cpu 1 x 3 4", "intr 1 2 3 4"}) {
    EXPECT_EQ(host::x11::cpu_ticks_from_proc_stat(bad), std::nullopt) << bad;
  }
}

TEST(ChildProcess, EmptyInputCapturedOutputStatusAndABoundedRunTime) {
  // cat returns at once only because the child's input is empty. The output, error and exit status
  // come back separately.
  auto echoed = host::x11::run_child("/bin/sh", {"-c", "cat; echo out; echo err >&2; exit 3"}, std::chrono::seconds(5));
  ASSERT_TRUE(echoed);
  EXPECT_EQ(echoed->standard_output, "out\n");
  EXPECT_EQ(echoed->standard_error, "err\n");
  EXPECT_EQ(echoed->exit_status, 3);
  auto start = std::chrono::steady_clock::now();
  // A 200 ms limit on a 10 s sleep gives nullopt, and the 3 s bound shows the child is not waited
  // out.
  EXPECT_EQ(host::x11::run_child("/bin/sleep", {"10"}, std::chrono::milliseconds(200)), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_EQ(host::x11::run_child("/no/such/program", {}, std::chrono::seconds(1)), std::nullopt);
  // The fourth argument adds entries to the child's environment.
  auto environment = host::x11::run_child("/bin/sh", {"-c", "echo $LC_ALL"}, std::chrono::seconds(5), {"LC_ALL=C"});
  EXPECT_EQ(environment->standard_output, "C\n");
  // The user's own locale gives way: a tool reads the first of two entries.
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  auto listed = host::x11::run_child("/usr/bin/env", {}, std::chrono::seconds(5), {"LC_ALL=C"});
  // Unset right away so later tests in this process do not inherit the locale.
  unsetenv("LC_ALL");
  ASSERT_TRUE(listed);
  std::string locale_lines;
  std::istringstream lines(listed->standard_output);
  for (std::string line; std::getline(lines, line);) {
    // rfind from position 0 tests for the "LC_ALL=" prefix.
    if (line.rfind("LC_ALL=", 0) == 0) locale_lines += line + "\n";
  }
  EXPECT_EQ(locale_lines, "LC_ALL=C\n");
}

TEST(ChildProcess, OtherProgramsRunByPathAndMissingOnesCannotBeRun) {
  // A real program runs directly even when its arguments read like an osascript command.
  auto run = host::run_process("/bin/echo", {"-n", "get volume settings"}, std::chrono::seconds(5));
  EXPECT_EQ(run->standard_output, "get volume settings");
  EXPECT_EQ(host::run_process("/usr/bin/no-such-tool", {"-g", "batt"}, std::chrono::seconds(1)), std::nullopt);
  // Only the probe's own command lines have stand-ins.
  EXPECT_EQ(host::run_process("/usr/bin/pmset", {"-g", "ps"}, std::chrono::seconds(1)), std::nullopt);
}

}  // namespace
