#include "shell/web_view/font_dpi_zoom.h"

#include <gtk/gtk.h>

#include "shell/gtk/guard.h"

namespace shell::web_view {

using gtk::guarded;
namespace {

// gtk-xft-dpi is in 1024ths of a dot per inch; -1 (or any value that is no DPI) means the
// default, which the engine does not zoom.
double zoom_for_font_dpi(int xft_dpi) { return xft_dpi > 0 ? 96.0 * 1024.0 / xft_dpi : 1.0; }

void apply(GtkSettings* settings, WebKitWebView* view) {
  int dpi = -1;
  g_object_get(settings, "gtk-xft-dpi", &dpi, nullptr);
  // Measured on WebKitGTK 2.50 at 96, 144 and 192 dpi, also with GDK_SCALE=2: a page zoom, not a
  // text zoom, so the inverse zoom of the whole page gives back 96-dpi layout exactly.
  webkit_settings_set_zoom_text_only(webkit_web_view_get_settings(view), FALSE);
  webkit_web_view_set_zoom_level(view, zoom_for_font_dpi(dpi));
}

}  // namespace

void keep_css_pixels_logical(WebKitWebView* view) {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  apply(settings, view);
  g_signal_connect_object(settings, "notify::gtk-xft-dpi",
                          G_CALLBACK(+[](GtkSettings* s, GParamSpec*, gpointer v) {
                            guarded([&] { apply(s, WEBKIT_WEB_VIEW(v)); });
                          }),
                          view, GConnectFlags(0));
}

}  // namespace shell::web_view
