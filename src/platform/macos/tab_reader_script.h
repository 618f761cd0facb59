#pragma once

#include <string>
#include <string_view>

namespace glimra {

// The AppleScript that answers the application name, the active tab's title
// and its address, joined by single blanks. escaped_name is already escaped
// for a string literal.
std::string tab_reader_script(std::string_view escaped_name);

}  // namespace glimra
