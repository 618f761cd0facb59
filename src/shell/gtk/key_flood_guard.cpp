#include "shell/gtk/key_flood_guard.h"

#include "shell/key_pace.h"

namespace shell::gtk {

void guard_against_key_floods(GtkWidget* window) {
  auto* pace = new KeyPace();
  g_object_set_data_full(G_OBJECT(window), "glimra-key-pace", pace,
                         [](gpointer data) { delete static_cast<KeyPace*>(data); });
  // Before the window's own handler, which passes the key to the focused view.
  g_signal_connect(window, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey*, gpointer data) -> gboolean {
                     return static_cast<KeyPace*>(data)->admit(g_get_monotonic_time()) ? FALSE : TRUE;
                   }),
                   pace);
}

}  // namespace shell::gtk
