/*
 * Resolves the running executable through /proc/self/exe and offers its sibling share/icons
 * folder, but only when that folder holds a hicolor theme.
 */
#include "shell/gtk/icon_folder.h"

#include <glib.h>

namespace shell::gtk {

std::optional<std::string> build_tree_icon_folder() {
  gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
  if (!exe) return std::nullopt;
  gchar* dir = g_path_get_dirname(exe);
  gchar* icons = g_build_filename(dir, "share", "icons", nullptr);
  gchar* theme = g_build_filename(icons, "hicolor", nullptr);
  std::optional<std::string> found;
  // For /a/b/app the result is /a/b/share/icons, found by testing /a/b/share/icons/hicolor.
  if (g_file_test(theme, G_FILE_TEST_IS_DIR)) found = icons;
  g_free(theme);
  g_free(icons);
  g_free(dir);
  g_free(exe);
  return found;
}

}  // namespace shell::gtk
