#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/process.h"

// Control of the simulated processor counters and command-line tools.
namespace host::sim {

// The ticks host_statistics64 answers (user, system, idle, nice); none: it fails.
void set_cpu_ticks(std::optional<std::array<uint32_t, 4>> ticks);

// What running the command line gives ("path arg arg"); none: it cannot be run.
void set_tool_output(const std::string& command_line, std::optional<ProcessOutput> output);
void set_tool_stdout(const std::string& command_line, const std::string& standard_output);

// The command line's tool never ends by itself: a run waits out its time bound
// and is then cut off, as a real hanging child would be.
void set_tool_hangs(const std::string& command_line);
// Ends every hanging run at once (cut off all the same).
void release_hanging_tools();

void reset_system();

}  // namespace host::sim
