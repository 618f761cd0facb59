/*
 * Produces the text that osascript's volume query and pmset's battery query would print, using
 * Linux's own sources. Volume comes from pactl, which is asked twice, for volume and then for
 * mute. If that fails, it comes from wpctl. Both run under the C locale and their output is parsed
 * with the line and trim helpers. Battery text comes from reading each entry of a power_supply
 * directory: system batteries become Battery records, several are merged into one, and the power
 * source is decided from mains or USB adapters, or from the battery's status when there is no
 * adapter. Each parser gives nothing when its input lacks what it needs.
 */
#include "host/x11/tool_stand_ins.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <vector>

#include "host/x11/child_process.h"

namespace host::x11 {
namespace {

// The clients' messages are translated; their C-locale text is what we parse.
const std::vector<std::string> kCLocale = {"LC_ALL=C"};

// Strips spaces, tabs, carriage returns and newlines from both ends; empty or all-whitespace input
// gives an empty view.
std::string_view trimmed(std::string_view text) {
  std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return {};
  std::size_t end = text.find_last_not_of(" \t\r\n");
  return text.substr(start, end - start + 1);
}

// Walks the text line by line, trimming each, and returns the first trimmed line beginning with
// prefix; an empty view when none does, which callers treat as missing output.
std::string_view line_starting(std::string_view text, std::string_view prefix) {
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = trimmed(text.substr(at, end - at));
    if (line.substr(0, prefix.size()) == prefix) return line;
    at = end + 1;
  }
  return {};
}

// Only the first line is read, trimmed; a file that cannot be opened gives nothing, while an empty
// file gives an empty string.
std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::string text;
  std::getline(in, text);
  return std::string(trimmed(text));
}

std::optional<long long> read_number(const std::filesystem::path& path) {
  auto text = read_file(path);
  if (!text || text->empty()) return std::nullopt;
  long long value = 0;
  auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  // The whole text must be one decimal integer: "42" parses, while "42 mAh" or "abc" gives
  // nothing.
  if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return value;
}

struct Battery {
  long long level;
  std::string status;
  std::optional<std::pair<long long, long long>> energy;  // now, full
};

std::optional<long long> battery_level(const std::filesystem::path& dir) {
  // A readable capacity wins and is clamped to 0..100; otherwise energy_now over energy_full, then
  // charge_now over charge_full, gives the percentage, e.g. 30000000 over 60000000 rounds to 50.
  if (auto capacity = read_number(dir / "capacity")) return std::clamp(*capacity, 0LL, 100LL);
  for (const char* kind : {"energy", "charge"}) {
    auto now = read_number(dir / (std::string(kind) + "_now"));
    auto full = read_number(dir / (std::string(kind) + "_full"));
    if (now && full && *full > 0) return std::clamp(std::llround(100.0 * double(*now) / double(*full)), 0LL, 100LL);
  }
  return std::nullopt;
}

std::optional<std::pair<long long, long long>> battery_energy(const std::filesystem::path& dir) {
  auto now = read_number(dir / "energy_now");
  auto full = read_number(dir / "energy_full");
  // Only energy_* is read here, not charge_*, so combined weighs by energy only when every battery
  // reports it; a full of zero or less, or a negative now, gives nothing.
  if (!now || !full || *full <= 0 || *now < 0) return std::nullopt;
  return std::pair{*now, *full};
}

// A laptop with two batteries is one power source to its user: the charge
// over both (by energy where every battery counts it), charging when any is.
Battery combined(const std::vector<Battery>& batteries) {
  // A single battery passes through unchanged, status included.
  if (batteries.size() == 1) return batteries[0];
  Battery all{0, "", std::nullopt};
  bool by_energy = std::all_of(batteries.begin(), batteries.end(), [](const Battery& b) { return b.energy.has_value(); });
  double now = 0, full = 0, levels = 0;
  for (const auto& b : batteries) {
    levels += double(b.level);
    if (by_energy) {
      now += double(b.energy->first);
      full += double(b.energy->second);
    }
  }
  // Energy weighting differs from averaging: 72000/80000 (90%) and 2000/20000 (10%) give
  // 74000/100000 = 74%, whereas the mean of levels 90 and 10 is 50.
  double level = by_energy && full > 0 ? 100.0 * now / full : levels / double(batteries.size());
  all.level = std::clamp(std::llround(level), 0LL, 100LL);
  auto any = [&](const char* status) {
    return std::any_of(batteries.begin(), batteries.end(), [&](const Battery& b) { return b.status == status; });
  };
  bool all_full = std::all_of(batteries.begin(), batteries.end(), [](const Battery& b) { return b.status == "Full"; });
  // Precedence: any Charging, then all Full, then any Discharging, else the first battery's own
  // status.
  all.status = any("Charging") ? "Charging" : all_full ? "Full" : any("Discharging") ? "Discharging" : batteries[0].status;
  return all;
}

// Maps the sysfs status words onto pmset's; any other status reads as attached but not charging on
// mains, or as discharging without mains.
std::string pmset_state(const std::string& status, bool on_mains) {
  if (status == "Charging") return "charging";
  if (status == "Discharging") return "discharging";
  if (status == "Full") return "charged";
  return on_mains ? "AC attached; not charging" : "discharging";
}

}  // namespace

// Input volume and alert volume are fixed text; only the output volume and the mute flag vary.
std::string volume_settings_text(int volume, bool muted) {
  return "output volume:" + std::to_string(volume) + ", input volume:missing value, alert volume:100, output muted:" +
         (muted ? "true" : "false") + "\n";
}

std::optional<std::string> volume_settings_from_pactl(std::string_view volume_output, std::string_view mute_output) {
  std::string_view volume_line = line_starting(volume_output, "Volume:");
  std::optional<int> loudest;
  for (std::size_t percent = volume_line.find('%'); percent != std::string_view::npos;
       percent = volume_line.find('%', percent + 1)) {
    // For each percent sign, walks back over the digits just before it; a sign with no digits is
    // skipped, as is a number too large for int, and the largest value is kept, so "64% ... 70%"
    // gives 70.
    std::size_t start = percent;
    while (start > 0 && volume_line[start - 1] >= '0' && volume_line[start - 1] <= '9') --start;
    int value = 0;
    auto [end, error] = std::from_chars(volume_line.data() + start, volume_line.data() + percent, value);
    if (start == percent || error != std::errc()) continue;
    loudest = std::max(loudest.value_or(0), value);
  }
  std::string_view mute_line = line_starting(mute_output, "Mute:");
  // Drops the five characters of "Mute:" before trimming; the min keeps substr in range when no
  // such line was found.
  std::string_view mute = trimmed(mute_line.substr(std::min<std::size_t>(mute_line.size(), 5)));
  // Both a volume and a literal yes or no are required; either missing gives nothing.
  if (!loudest || (mute != "yes" && mute != "no")) return std::nullopt;
  return volume_settings_text(*loudest, mute == "yes");
}

std::optional<std::string> volume_settings_from_wpctl(std::string_view output) {
  std::string_view line = line_starting(output, "Volume:");
  if (line.empty()) return std::nullopt;
  // The line is non-empty only if it begins with "Volume:", so skipping its seven characters stays
  // in range.
  std::string_view rest = trimmed(line.substr(7));
  double volume = 0;
  auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), volume);
  // The value is a fraction where 1.0 is 100%; non-finite values or values outside 0..10 are
  // rejected. E.g. "Volume: 0.45 [MUTED]" gives 45 and muted.
  if (error != std::errc() || !std::isfinite(volume) || volume < 0 || volume > 10) return std::nullopt;
  bool muted = std::string_view(end, std::size_t(rest.data() + rest.size() - end)).find("[MUTED]") != std::string_view::npos;
  return volume_settings_text(static_cast<int>(std::lround(volume * 100.0)), muted);
}

std::optional<std::string> volume_settings_stand_in(std::chrono::milliseconds limit) {
  if (auto pactl = find_on_path("pactl")) {
    auto volume = run_child(*pactl, {"get-sink-volume", "@DEFAULT_SINK@"}, limit, kCLocale);
    // Mute is asked only when the volume call returned.
    auto mute = volume ? run_child(*pactl, {"get-sink-mute", "@DEFAULT_SINK@"}, limit, kCLocale) : std::nullopt;
    if (volume && mute && volume->exit_status == 0 && mute->exit_status == 0) {
      // When pactl ran but its text was unusable, control falls through to wpctl.
      if (auto text = volume_settings_from_pactl(volume->standard_output, mute->standard_output)) return text;
    }
  }
  if (auto wpctl = find_on_path("wpctl")) {
    auto volume = run_child(*wpctl, {"get-volume", "@DEFAULT_AUDIO_SINK@"}, limit, kCLocale);
    // wpctl's parse is final, whether usable or not.
    if (volume && volume->exit_status == 0) return volume_settings_from_wpctl(volume->standard_output);
  }
  return std::nullopt;
}

std::optional<std::string> battery_report_from_sysfs(const std::filesystem::path& root) {
  std::error_code error;
  if (!std::filesystem::is_directory(root, error)) return std::nullopt;
  std::vector<std::filesystem::path> supplies;
  for (const auto& entry : std::filesystem::directory_iterator(root, error)) supplies.push_back(entry.path());
  // Sorting by path gives a stable order for combining, and for combined's fallback to the first
  // battery's status.
  std::sort(supplies.begin(), supplies.end());

  bool has_mains_supply = false, on_mains = false;
  std::vector<Battery> batteries;
  for (const auto& dir : supplies) {
    std::string type = read_file(dir / "type").value_or("");
    // Mains, or any type beginning with USB, counts as an adapter; any one of them reporting
    // online == 1 means mains.
    if (type == "Mains" || type.rfind("USB", 0) == 0) {
      has_mains_supply = true;
      on_mains = on_mains || read_number(dir / "online").value_or(0) == 1;
    } else if (type == "Battery") {
      // Batteries of a mouse or headset are not the computer's.
      if (read_file(dir / "scope").value_or("") == "Device") continue;
      // A missing present file counts as present.
      if (read_number(dir / "present").value_or(1) == 0) continue;
      // A battery with no readable level is left out entirely.
      if (auto level = battery_level(dir)) {
        batteries.push_back({*level, read_file(dir / "status").value_or(""), battery_energy(dir)});
      }
    }
  }
  std::optional<Battery> battery;
  if (!batteries.empty()) battery = combined(batteries);
  if (!has_mains_supply) {
    // Without an adapter to ask, a battery that is not discharging is on mains;
    // without a battery at all, so is the computer.
    on_mains = !battery || battery->status != "Discharging";
  }
  std::string report = on_mains ? "Now drawing from 'AC Power'\n" : "Now drawing from 'Battery Power'\n";
  // E.g. one battery at 80% and Charging on mains adds " -InternalBattery-0 (id=0)\t80%; charging;
  // (no estimate) present: true".
  if (battery) {
    report += " -InternalBattery-0 (id=0)\t" + std::to_string(battery->level) + "%; " +
              pmset_state(battery->status, on_mains) + "; (no estimate) present: true\n";
  }
  // With no batteries, the report is only the power-source line.
  return report;
}

}  // namespace host::x11
