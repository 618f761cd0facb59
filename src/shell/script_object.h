#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace shell {

// The script injected into every page before its own scripts: window.__SHELL__.
const std::string& script_object_source();

// Script texts that hand native results to a page. Names and payloads are
// already JSON texts; they are placed as JSON values, never as raw script.
std::string delivery_script(const std::vector<std::pair<std::string, std::string>>& events);
std::string settle_script(int64_t call_id, bool ok, const std::string& value_json);

// A script made by the two functions above, as the call it stands for: the
// script object's method ("__receive", "__settle") and its arguments as a JSON
// array. A host that can call the method itself spares compiling a new
// script for every event. None for any other script.
struct ShellCall {
  std::string method;
  std::string arguments_json;
};
std::optional<ShellCall> shell_call_of(const std::string& script);

}  // namespace shell
