#include "shell/gtk/toolkit_gl.h"

#include <glib.h>

namespace shell::gtk {
namespace {

constexpr const char* kNoGlNotice = "Disabled hardware acceleration because GTK failed to initialize GL";

}  // namespace

void keep_toolkit_off_gl() {
  g_setenv("GDK_GL", "disable", FALSE);
  if (g_strcmp0(g_getenv("GDK_GL"), "disable") != 0) return;
  // The web engine says once that GTK has no GL for its view, which is what was asked for (by us,
  // or by the program that started us).
  g_log_set_handler(
      nullptr, GLogLevelFlags(G_LOG_LEVEL_WARNING),
      [](const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
        if (g_str_has_prefix(message, kNoGlNotice)) return;
        g_log_default_handler(domain, level, message, nullptr);
      },
      nullptr);
}

}  // namespace shell::gtk
