#pragma once

#include <webkit2/webkit2.h>

namespace shell::web_view {

// A content rule list that blocks every load that is not of `scheme`: no page
// of ours loads anything from elsewhere, and nothing a page shows (a title is
// data) can make it. Compiled in a folder that is removed again at once, so it
// leaves no file behind. Null, said once, when the engine cannot compile it.
WebKitUserContentFilter* compile_own_scheme_filter(const char* scheme);

}  // namespace shell::web_view
