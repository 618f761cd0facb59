#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace glimra {

// A tool's output as text: every invalid UTF-8 sequence becomes U+FFFD.
std::string decode_tool_output(std::string_view bytes);

struct AudioReading {
  int32_t vol = 0;
  bool muted = false;
  bool operator==(const AudioReading&) const = default;
};

struct BatteryReading {
  int32_t level = 0;
  bool charging = false;
  bool operator==(const BatteryReading&) const = default;
};

// "get volume settings" output: the digits right after the first
// "output volume:", and whether "output muted:true" appears anywhere.
std::optional<AudioReading> parse_volume_settings(std::string_view text);

// "pmset -g batt" output: the first "%" with digits right before it, and
// whether the power source is "'AC Power'".
std::optional<BatteryReading> parse_battery_report(std::string_view text);

}  // namespace glimra
