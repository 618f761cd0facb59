/*
 * Prints one warning to standard error when the session looks like Wayland, either from
 * XDG_SESSION_TYPE or from a non-empty WAYLAND_DISPLAY, and otherwise does nothing.
 */
#include "shell/gtk/wayland_session.h"

#include <glib.h>

#include <cstdio>
#include <string_view>

namespace shell::gtk {

void warn_of_wayland_session() {
  const char* type = g_getenv("XDG_SESSION_TYPE");
  const char* wayland = g_getenv("WAYLAND_DISPLAY");
  if (!(type && std::string_view(type) == "wayland") && !(wayland && *wayland)) return;
  std::fputs(
      "[glimra] this is a Wayland session: Glimra runs through XWayland and cannot follow or hide the pointer over "
      "Wayland windows; choose an X11 session at login (the login screen's session menu)\n",
      stderr);
}

}  // namespace shell::gtk
