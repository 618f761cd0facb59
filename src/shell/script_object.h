#pragma once

#include <cstdint>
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

}  // namespace shell
