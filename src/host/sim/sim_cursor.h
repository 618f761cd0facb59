#pragma once

#include <cstdint>
#include <functional>

// Control of the simulated pointer.
namespace host::sim {

inline constexpr uint32_t kSimMainDisplay = 1;

int hide_count();
// Back to a visible pointer with no outstanding hides (and no hide actions).
void reset_cursor();
// Run on the hiding thread right before each hide is counted, or right after:
// lets a test act between a caller's checks and its hide, or between the hide
// and what the caller does next.
void set_before_hide(std::function<void()> action);
void set_after_hide(std::function<void()> action);

}  // namespace host::sim
