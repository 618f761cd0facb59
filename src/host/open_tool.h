#pragma once

#include <string>

namespace host {

// Starts the `open` tool with one argument (a settings address), inheriting
// the standard streams, without waiting. False when it could not be started.
bool run_open_tool(const std::string& argument);

}  // namespace host
