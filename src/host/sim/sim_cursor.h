#pragma once

#include <cstdint>

// Control of the simulated pointer.
namespace host::sim {

inline constexpr uint32_t kSimMainDisplay = 1;

int hide_count();
// Back to a visible pointer with no outstanding hides.
void reset_cursor();

}  // namespace host::sim
