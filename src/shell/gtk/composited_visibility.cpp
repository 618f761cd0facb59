#include "shell/gtk/composited_visibility.h"

#include <cstdio>

#include "shell/gtk/guard.h"

namespace shell::gtk {
namespace {

constexpr const char* kKey = "glimra-composited-visibility";

void say_no_compositor_once() {
  static bool said = false;
  if (said) return;
  said = true;
  std::fputs(
      "[glimra] no compositing manager is running on this screen: the character needs one (the desktop's own, or "
      "picom or xcompmgr) and is not drawn until one starts; the pointer stays visible\n",
      stderr);
}

}  // namespace

void CompositedVisibility::attach(GtkWidget* window) {
  if (of(window)) return;
  auto* visibility = new CompositedVisibility(window);
  g_object_set_data_full(G_OBJECT(window), kKey, visibility,
                         [](gpointer data) { delete static_cast<CompositedVisibility*>(data); });
  g_signal_connect_object(gtk_widget_get_screen(window), "composited-changed", G_CALLBACK(on_composited_changed),
                          window, GConnectFlags(0));
}

CompositedVisibility* CompositedVisibility::of(GtkWidget* window) {
  return static_cast<CompositedVisibility*>(g_object_get_data(G_OBJECT(window), kKey));
}

void CompositedVisibility::show() {
  m_wanted = true;
  follow_screen();
}

void CompositedVisibility::hide() {
  m_wanted = false;
  gtk_widget_hide(m_window);
}

void CompositedVisibility::follow_screen() {
  bool composited = gdk_screen_is_composited(gtk_widget_get_screen(m_window));
  if (m_wanted && composited) {
    gtk_widget_show(m_window);
  } else {
    gtk_widget_hide(m_window);
    if (m_wanted) say_no_compositor_once();
  }
}

void CompositedVisibility::on_composited_changed(GdkScreen*, gpointer window) {
  guarded([&] {
    if (auto* visibility = of(GTK_WIDGET(window))) visibility->follow_screen();
  });
}

}  // namespace shell::gtk
