#include "platform/macos/tool_output.h"

#include <unicode/unistr.h>

#include <limits>

namespace glimra {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The value of a run of ASCII digits, when it is not empty and fits 32 bits.
std::optional<int32_t> digits_value(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  int64_t value = 0;
  for (char c : digits) {
    value = value * 10 + (c - '0');
    if (value > std::numeric_limits<int32_t>::max()) return std::nullopt;
  }
  return static_cast<int32_t>(value);
}

}  // namespace

std::string decode_tool_output(std::string_view bytes) {
  std::string text;
  icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size()))).toUTF8String(text);
  return text;
}

std::optional<AudioReading> parse_volume_settings(std::string_view text) {
  constexpr std::string_view kMarker = "output volume:";
  std::size_t at = text.find(kMarker);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t start = at + kMarker.size();
  std::size_t end = start;
  while (end < text.size() && is_digit(text[end])) ++end;
  auto vol = digits_value(text.substr(start, end - start));
  if (!vol) return std::nullopt;
  return AudioReading{*vol, text.find("output muted:true") != std::string_view::npos};
}

std::optional<BatteryReading> parse_battery_report(std::string_view text) {
  for (std::size_t percent = text.find('%'); percent != std::string_view::npos; percent = text.find('%', percent + 1)) {
    std::size_t start = percent;
    while (start > 0 && is_digit(text[start - 1])) --start;
    if (auto level = digits_value(text.substr(start, percent - start))) {
      return BatteryReading{*level, text.find("'AC Power'") != std::string_view::npos};
    }
  }
  return std::nullopt;
}

}  // namespace glimra
