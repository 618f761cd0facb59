/*
 * Parses the aggregate "cpu " line of /proc/stat into four tick counters. Every token must be a
 * number, or nothing is returned.
 */
#include "host/x11/proc_stat.h"

#include <charconv>
#include <vector>

namespace host::x11 {

std::optional<std::array<uint32_t, 4>> cpu_ticks_from_proc_stat(std::string_view text) {
  // Only the first line counts; with no newline the whole text is used.
  std::string_view line = text.substr(0, text.find('\n'));
  constexpr std::string_view kLabel = "cpu ";
  // The trailing space rules out per-processor lines such as "cpu0".
  if (line.substr(0, kLabel.size()) != kLabel) return std::nullopt;
  line.remove_prefix(kLabel.size());
  std::vector<uint64_t> fields;
  while (!line.empty()) {
    std::size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    line.remove_prefix(start);
    uint64_t value = 0;
    auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), value);
    if (error != std::errc()) return std::nullopt;
    fields.push_back(value);
    line.remove_prefix(static_cast<std::size_t>(end - line.data()));
  }
  // user nice system idle [iowait irq softirq ...]; old kernels stop after idle.
  if (fields.size() < 4) return std::nullopt;
  auto field = [&](std::size_t i) { return i < fields.size() ? fields[i] : 0; };
  // Example: "10 2 30 400 5 1 3" gives user 10, nice 2, system 30+1+3=34, idle 400+5=405. Absent
  // fields count as 0.
  uint64_t user = field(0), nice = field(1), system = field(2) + field(5) + field(6), idle = field(3) + field(4);
  // The casts keep the low 32 bits, so large counts wrap.
  return std::array<uint32_t, 4>{uint32_t(user), uint32_t(system), uint32_t(idle), uint32_t(nice)};
}

}  // namespace host::x11
