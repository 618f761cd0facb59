#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace host::x11 {

// The processors' ticks from the first line of /proc/stat, as macOS counts
// them (user, system, idle, nice): system takes irq and softirq, idle takes
// iowait. Each wraps as an unsigned 32-bit counter. None for another format.
std::optional<std::array<uint32_t, 4>> cpu_ticks_from_proc_stat(std::string_view text);

}  // namespace host::x11
