#pragma once

#include <optional>
#include <string>
#include <vector>

// Control of the simulated workspace and AppleScript: the application in
// front, and what every script run answers.
namespace host::sim {

// An application in front, with this name or (none) without one.
void set_frontmost_application(std::optional<std::string> localized_name);
void set_no_frontmost_application();

// What executing a script gives.
void set_script_result(const std::string& text);
void set_script_result_without_text();
// A failure whose error information holds this message, or none without one.
void set_script_error(std::optional<std::string> message);
// A failure that gives no error information at all.
void set_script_error_without_info();
// initWithSource: answers nil.
void set_script_unavailable();

// The source of every script made, in order.
std::vector<std::string> script_sources();

void reset_workspace();

}  // namespace host::sim
