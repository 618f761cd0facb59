/*
 * Ties one MapWhileComposited rule to each attached window, kept in the window's object data and
 * freed with it; the screen's composited-changed signal reaches the rule through of().
 */
#include "shell/gtk/composited_visibility.h"

#include "shell/gtk/guard.h"

namespace shell::gtk {
namespace {

constexpr const char* kKey = "glimra-composited-visibility";

}  // namespace

// The rule maps the window by showing or hiding it, and asks the window's current screen whether
// it is composited.
CompositedVisibility::CompositedVisibility(GtkWidget* window)
    : m_rule([window](bool mapped) { mapped ? gtk_widget_show(window) : gtk_widget_hide(window); },
             [window] { return gdk_screen_is_composited(gtk_widget_get_screen(window)) != FALSE; }) {}

void CompositedVisibility::attach(GtkWidget* window) {
  if (of(window)) return;
  auto* visibility = new CompositedVisibility(window);
  g_object_set_data_full(G_OBJECT(window), kKey, visibility,
                         [](gpointer data) { delete static_cast<CompositedVisibility*>(data); });
  // Tied to the window, this connection ends when the window is finalized.
  g_signal_connect_object(gtk_widget_get_screen(window), "composited-changed", G_CALLBACK(on_composited_changed),
                          window, GConnectFlags(0));
}

CompositedVisibility* CompositedVisibility::of(GtkWidget* window) {
  return static_cast<CompositedVisibility*>(g_object_get_data(G_OBJECT(window), kKey));
}

void CompositedVisibility::on_composited_changed(GdkScreen*, gpointer window) {
  guarded([&] {
    if (auto* visibility = of(GTK_WIDGET(window))) visibility->m_rule.screen_changed();
  });
}

}  // namespace shell::gtk
