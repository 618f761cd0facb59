#pragma once

#include <webkit2/webkit2.h>

namespace shell::web_view {

// The engine zooms whole pages by the font DPI ÷ 96 (Xft.dpi, XFCE's DPI setting), while our
// windows are sized and placed in GTK's logical pixels. This zooms the view back by the inverse,
// now and whenever the DPI changes, so that a CSS pixel is a logical pixel at any font DPI.
void keep_css_pixels_logical(WebKitWebView* view);

}  // namespace shell::web_view
