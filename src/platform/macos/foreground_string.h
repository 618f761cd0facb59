#pragma once

#include <string>
#include <string_view>

namespace glimra {

// The name as the inside of an AppleScript string literal: backslashes
// doubled, then double quotes preceded by a backslash.
std::string escape_for_apple_script(std::string_view name);

// Whether the text is empty once Unicode White_Space is trimmed off both ends.
bool is_blank(std::string_view text);

// The full Unicode lower-case mapping (context-dependent final sigma included).
std::string lower_case(std::string_view text);

// The "fg-window" string: the script result unless it is blank, else the
// application name; lower-cased.
std::string foreground_string(std::string_view app_name, std::string_view script_result);

// The text as a quoted, escaped literal for log lines: quotes and backslashes
// escaped, \t \r \n \0, and other unprintable characters as \u{hex}.
std::string escaped_literal(std::string_view text);

}  // namespace glimra
