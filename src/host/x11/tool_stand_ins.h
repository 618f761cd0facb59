#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Linux has no osascript or pmset: these print the same text from Linux's own
// sources, so the probe reads it as it is.
namespace host::x11 {

// "get volume settings" as osascript prints it.
std::string volume_settings_text(int volume, bool muted);

// From `pactl get-sink-volume @DEFAULT_SINK@` and `pactl get-sink-mute
// @DEFAULT_SINK@` (the loudest channel counts), or `wpctl get-volume
// @DEFAULT_AUDIO_SINK@`. None when the output says nothing usable.
std::optional<std::string> volume_settings_from_pactl(std::string_view volume_output, std::string_view mute_output);
std::optional<std::string> volume_settings_from_wpctl(std::string_view output);

// The default output through the sound server's command-line client; none
// without a client or a server.
std::optional<std::string> volume_settings_stand_in(std::chrono::milliseconds limit);

// "pmset -g batt" from a power_supply tree (/sys/class/power_supply): the
// power source, and each system battery's level and state. None when the tree
// does not exist.
std::optional<std::string> battery_report_from_sysfs(const std::filesystem::path& root);

}  // namespace host::x11
