#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "host/process.h"

namespace host::x11 {

// Runs path with arguments: standard input /dev/null, standard output and
// error captured, the environment inherited plus extra_environment
// ("NAME=value"). A run that outlasts limit is killed and gives nothing.
std::optional<ProcessOutput> run_child(const std::string& path, const std::vector<std::string>& arguments,
                                       std::chrono::milliseconds limit,
                                       const std::vector<std::string>& extra_environment = {});

// The program's full path on the search path, if it is there and executable.
std::optional<std::string> find_on_path(const std::string& name);

}  // namespace host::x11
