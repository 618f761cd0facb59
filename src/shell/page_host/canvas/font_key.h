#pragma once

#include <pango/pango.h>

#include <string_view>

namespace shell::page_host::canvas {

// A font as the script sends it, "style|weight|px|family,family" (css-font.js parses the CSS
// shorthand), as a Pango description with an absolute size in user-space pixels. The caller
// frees it. A key that does not read as one gives the canvas's default, 10px sans-serif.
PangoFontDescription* font_from_key(std::string_view key);

}  // namespace shell::page_host::canvas
