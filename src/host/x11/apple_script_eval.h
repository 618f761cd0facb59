#pragma once

#include <optional>
#include <string>
#include <string_view>

// A small AppleScript evaluator for the constructs the tab reader uses:
// variables set to strings, `&` joins, `if … is … then / else if / else / end
// if`, `try / on error / end try`, `tell application "…" / end tell` with
// property references read from the told application, and `return`.
namespace host::x11::apple_script {

// What told applications answer.
class Applications {
 public:
  virtual ~Applications() = default;
  // The text of a reference such as "title of active tab of front window"
  // (words in lower case, single-spaced), or nothing with *error set to the
  // application's error message.
  virtual std::optional<std::string> get(std::string_view application, std::string_view reference,
                                         std::string& error) = 0;
};

struct Outcome {
  std::optional<std::string> result;  // what `return` gave, if it gave text
  std::optional<std::string> error;   // set when the script failed to compile or run
};

Outcome run(std::string_view source, Applications& applications);

// String comparison as AppleScript does it by default: case is ignored.
bool equal_ignoring_case(std::string_view a, std::string_view b);

}  // namespace host::x11::apple_script
