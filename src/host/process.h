#pragma once

// Child processes run by full path: standard input empty, standard output and
// error captured, waited for within a time bound.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace host {

struct ProcessOutput {
  std::string standard_output;
  std::string standard_error;
  int exit_status = 0;
};

// Nothing when the program cannot be started or its output cannot be read,
// which includes a run that outlasts limit (it is then killed).
std::optional<ProcessOutput> run_process(const std::string& path, const std::vector<std::string>& arguments,
                                         std::chrono::milliseconds limit);

}  // namespace host
