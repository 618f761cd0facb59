#pragma once

// A transparent window is see-through only where a compositing manager blends
// it; without one X fills it black and it hides the whole desktop under it.
// Such a window is therefore mapped only while the screen is composited: a
// show while there is none is remembered and carried out when a compositing
// manager starts, and a compositing manager that stops takes the window off
// the screen until one is back.
#include <gtk/gtk.h>

namespace shell::gtk {

class CompositedVisibility {
 public:
  // Follows the screen's compositing for this window from now on.
  static void attach(GtkWidget* window);
  // Null for a window that is not attached.
  static CompositedVisibility* of(GtkWidget* window);

  void show();
  void hide();

 private:
  explicit CompositedVisibility(GtkWidget* window) : m_window(window) {}
  void follow_screen();
  static void on_composited_changed(GdkScreen* screen, gpointer window);

  GtkWidget* m_window;
  bool m_wanted = false;
};

}  // namespace shell::gtk
