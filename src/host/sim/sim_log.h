#pragma once

#include <functional>
#include <string>
#include <vector>

// The simulated host's record of every call made to it, in order, shared by all
// its facilities and safe to use from any thread.
namespace host::sim {

void record_call(std::string call);
std::vector<std::string> calls();
// Calls whose text starts with prefix.
std::vector<std::string> calls_starting_with(const std::string& prefix);
std::size_t count_calls(const std::string& exact);
void clear_calls();
// Told of each call as it is recorded, on the calling thread (none: nobody).
void set_call_observer(std::function<void(const std::string&)> observer);

}  // namespace host::sim
