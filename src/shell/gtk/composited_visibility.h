#pragma once

// A transparent GTK window shown only while the screen is composited (see
// shell/map_while_composited.h), following the screen's compositing manager.
#include <gtk/gtk.h>

#include "shell/map_while_composited.h"

namespace shell::gtk {

class CompositedVisibility {
 public:
  // Follows the screen's compositing for this window from now on.
  static void attach(GtkWidget* window);
  // Null for a window that is not attached.
  static CompositedVisibility* of(GtkWidget* window);

  void show() { m_rule.show(); }
  void hide() { m_rule.hide(); }

 private:
  explicit CompositedVisibility(GtkWidget* window);
  static void on_composited_changed(GdkScreen* screen, gpointer window);

  MapWhileComposited m_rule;
};

}  // namespace shell::gtk
