#pragma once

#include <cstdint>
#include <functional>

// Control of the simulated pointer.
namespace host::sim {

inline constexpr uint32_t kSimMainDisplay = 1;

int hide_count();
// Back to a visible pointer with no outstanding hides (and no hide action).
void reset_cursor();
// Runs right after each hide is counted, on the hiding thread: lets a test
// act between a hide and what its caller does next.
void set_after_hide(std::function<void()> action);

}  // namespace host::sim
