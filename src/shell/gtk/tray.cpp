#include "shell/gtk/tray.h"

#include <gtk/gtk.h>
#ifdef GLIMRA_HAVE_INDICATOR
#include <libayatana-appindicator/app-indicator.h>
#endif

#include <memory>

#include "shell/gtk/guard.h"

namespace shell::gtk {
namespace {

struct MenuTarget {
  std::function<void(const std::string&)> on_click;
  std::string id;
};

GtkWidget* menu_item(const MenuItem& item, const std::function<void(const std::string&)>& on_click) {
  GtkWidget* widget = gtk_menu_item_new_with_label(item.label.c_str());
  gtk_widget_set_sensitive(widget, item.enabled);
  auto* target = new MenuTarget{on_click, item.id};
  g_signal_connect_data(
      widget, "activate",
      G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
        auto* t = static_cast<MenuTarget*>(data);
        guarded([&] { t->on_click(t->id); });
      }),
      target, [](gpointer data, GClosure*) { delete static_cast<MenuTarget*>(data); }, GConnectFlags(0));
  return widget;
}

GtkWidget* build_menu(const std::vector<MenuEntry>& entries, const std::function<void(const std::string&)>& on_click) {
  GtkWidget* menu = gtk_menu_new();
  for (const auto& entry : entries) {
    if (entry.item) {
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), menu_item(*entry.item, on_click));
    } else if (entry.submenu) {
      GtkWidget* parent = gtk_menu_item_new_with_label(entry.submenu->label.c_str());
      GtkWidget* sub = gtk_menu_new();
      for (const auto& item : entry.submenu->items) gtk_menu_shell_append(GTK_MENU_SHELL(sub), menu_item(item, on_click));
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(parent), sub);
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), parent);
    }
  }
  gtk_widget_show_all(menu);
  return menu;
}

GdkPixbuf* pixbuf_from(const Image& image) {
  auto* pixels = static_cast<guchar*>(g_memdup2(image.rgba.data(), image.rgba.size()));
  return gdk_pixbuf_new_from_data(pixels, GDK_COLORSPACE_RGB, TRUE, 8, int(image.width), int(image.height),
                                  int(image.width * 4), [](guchar* p, gpointer) { g_free(p); }, nullptr);
}

void popup(GtkWidget* menu) { gtk_menu_popup_at_pointer(GTK_MENU(menu), nullptr); }

#ifdef GLIMRA_HAVE_INDICATOR
// A panel that shows indicators owns this name on the session bus. Without one the indicator
// library falls back to an XEMBED icon that it hides and shows again while the tray embeds it,
// which GDK reports as a critical warning at every start (tint2, trayer): we make that icon
// ourselves, shown once.
bool indicator_panel_present() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", "org.kde.StatusNotifierWatcher"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000,
      nullptr, nullptr);
  gboolean owned = FALSE;
  if (reply) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  g_object_unref(bus);
  return owned;
}
#endif

}  // namespace

Result<void> create_tray(const TrayConfig& config, std::function<void(const std::string&)> on_click) {
  GtkWidget* menu = build_menu(config.menu, on_click);
  g_object_ref_sink(menu);
  GdkPixbuf* pixbuf = pixbuf_from(config.icon);
  if (!pixbuf) return error("cannot make the tray icon image");

#ifdef GLIMRA_HAVE_INDICATOR
  // The indicator takes its icon from a file: write the pixels where only we look.
  std::string dir = std::string(g_get_user_runtime_dir()) + "/" + config.id;
  g_mkdir_with_parents(dir.c_str(), 0700);
  std::string file = dir + "/" + config.id + ".png";
  GError* failure = nullptr;
  if (indicator_panel_present() && gdk_pixbuf_save(pixbuf, file.c_str(), "png", &failure, nullptr)) {
    AppIndicator* indicator =
        app_indicator_new_with_path(config.id.c_str(), config.id.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                    dir.c_str());
    app_indicator_set_title(indicator, config.tooltip.c_str());
    app_indicator_set_icon_full(indicator, config.id.c_str(), config.tooltip.c_str());
    app_indicator_set_menu(indicator, GTK_MENU(menu));
    app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
    g_object_unref(pixbuf);
    return ok();  // the indicator and the menu live until the process ends
  }
  g_clear_error(&failure);
#endif

  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GtkStatusIcon* icon = gtk_status_icon_new_from_pixbuf(pixbuf);
  gtk_status_icon_set_tooltip_text(icon, config.tooltip.c_str());
  gtk_status_icon_set_title(icon, config.tooltip.c_str());
  gtk_status_icon_set_visible(icon, TRUE);
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_signal_connect(icon, "activate", G_CALLBACK(+[](GtkStatusIcon*, gpointer m) { popup(GTK_WIDGET(m)); }), menu);
  g_signal_connect(icon, "popup-menu",
                   G_CALLBACK(+[](GtkStatusIcon*, guint, guint, gpointer m) { popup(GTK_WIDGET(m)); }), menu);
  g_object_unref(pixbuf);
  return ok();
}

}  // namespace shell::gtk
