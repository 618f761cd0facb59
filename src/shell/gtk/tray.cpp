#include "shell/gtk/tray.h"

#include <gtk/gtk.h>
#ifdef GLIMRA_HAVE_INDICATOR
#include <libayatana-appindicator/app-indicator.h>
#include <libayatana-appindicator/app-indicator-enum-types.h>
#endif

#include <optional>
#include <string>

#include "shell/gtk/guard.h"
#include "shell/gtk/icon_folder.h"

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

// The tray icon is the application's icon, named after the application id.
std::string icon_name(const TrayConfig& config) {
  GApplication* app = g_application_get_default();
  const char* id = app ? g_application_get_application_id(app) : nullptr;
  return id ? id : config.id;
}

void add_icon_folder(const std::string& folder) {
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  gchar** paths = nullptr;
  gtk_icon_theme_get_search_path(theme, &paths, nullptr);
  bool known = paths && g_strv_contains(paths, folder.c_str());
  g_strfreev(paths);
  if (!known) gtk_icon_theme_append_search_path(theme, folder.c_str());
}

// The classic system-tray icon: the named icon where the theme has it, else
// the compiled-in pixels, so that a program copied out of its build tree still
// shows one.
GtkStatusIcon* make_status_icon(const char* name, GdkPixbuf* pixels, const char* tooltip, GtkWidget* menu) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GtkStatusIcon* icon = gtk_status_icon_new();
  if (name && gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), name)) {
    gtk_status_icon_set_from_icon_name(icon, name);
  } else {
    gtk_status_icon_set_from_pixbuf(icon, pixels);
  }
  gtk_status_icon_set_tooltip_text(icon, tooltip);
  gtk_status_icon_set_title(icon, tooltip);
  gtk_status_icon_set_visible(icon, TRUE);
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_signal_connect(icon, "activate", G_CALLBACK(+[](GtkStatusIcon*, gpointer m) { popup(GTK_WIDGET(m)); }), menu);
  g_signal_connect(icon, "popup-menu",
                   G_CALLBACK(+[](GtkStatusIcon*, guint, guint, gpointer m) { popup(GTK_WIDGET(m)); }), menu);
  return icon;
}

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

#ifdef GLIMRA_HAVE_INDICATOR
// When the status-notifier host goes away later, the indicator library falls
// back to a system-tray icon of its own that has no tooltip; this subclass
// makes that icon ours.
constexpr const char* kPixelsKey = "glimra-tray-pixels";

struct TrayIndicator {
  AppIndicator parent;
};
struct TrayIndicatorClass {
  AppIndicatorClass parent_class;
};

GType tray_indicator_get_type();
G_DEFINE_TYPE(TrayIndicator, tray_indicator, APP_INDICATOR_TYPE)

GtkStatusIcon* indicator_fallback(AppIndicator* indicator) {
  auto* pixels = static_cast<GdkPixbuf*>(g_object_get_data(G_OBJECT(indicator), kPixelsKey));
  GtkMenu* menu = app_indicator_get_menu(indicator);
  return make_status_icon(app_indicator_get_icon(indicator), pixels, app_indicator_get_title(indicator),
                          GTK_WIDGET(menu));
}

void indicator_unfallback(AppIndicator*, GtkStatusIcon* icon) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_status_icon_set_visible(icon, FALSE);
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_object_unref(icon);
}

void tray_indicator_class_init(TrayIndicatorClass* klass) {
  klass->parent_class.fallback = indicator_fallback;
  klass->parent_class.unfallback = indicator_unfallback;
}

void tray_indicator_init(TrayIndicator*) {}

void create_indicator(const TrayConfig& config, const std::optional<std::string>& folder, GdkPixbuf* pixels,
                      GtkWidget* menu) {
  std::string name = icon_name(config);
  // The category is a construct property that takes the enumeration's nick.
  auto* categories = static_cast<GEnumClass*>(g_type_class_ref(APP_INDICATOR_TYPE_INDICATOR_CATEGORY));
  const char* category = g_enum_get_value(categories, APP_INDICATOR_CATEGORY_APPLICATION_STATUS)->value_nick;
  auto* indicator = APP_INDICATOR(g_object_new(tray_indicator_get_type(), "id", config.id.c_str(), "category",
                                               category, "icon-name", name.c_str(), "icon-theme-path",
                                               folder ? folder->c_str() : nullptr, nullptr));
  g_type_class_unref(categories);
  g_object_set_data_full(G_OBJECT(indicator), kPixelsKey, g_object_ref(pixels), g_object_unref);
  // The library has no tooltip of its own: hosts show the title, readers the description.
  app_indicator_set_title(indicator, config.tooltip.c_str());
  app_indicator_set_icon_full(indicator, name.c_str(), config.tooltip.c_str());
  app_indicator_set_menu(indicator, GTK_MENU(menu));
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
}
#endif

}  // namespace

Result<void> create_tray(const TrayConfig& config, std::function<void(const std::string&)> on_click) {
  GtkWidget* menu = build_menu(config.menu, on_click);
  g_object_ref_sink(menu);
  GdkPixbuf* pixbuf = pixbuf_from(config.icon);
  if (!pixbuf) return error("cannot make the tray icon image");
  // A system-tray icon looks its name up in GTK's own theme, a status-notifier
  // host in the theme path the indicator hands it.
  auto folder = build_tree_icon_folder();
  if (folder) add_icon_folder(*folder);
  // The icon, the indicator and the menu live until the process ends.
#ifdef GLIMRA_HAVE_INDICATOR
  if (indicator_panel_present()) {
    create_indicator(config, folder, pixbuf, menu);
    g_object_unref(pixbuf);
    return ok();
  }
#endif
  make_status_icon(icon_name(config).c_str(), pixbuf, config.tooltip.c_str(), menu);
  g_object_unref(pixbuf);
  return ok();
}

}  // namespace shell::gtk
