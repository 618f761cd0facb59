#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>

#include "shell/context.h"
#include "shell/gtk/message_link.h"
#include "shell/web_view/linked_store.h"
#include "shell/web_view/storage_bridge.h"
#include "shell/web_view/web_context.h"

namespace shell::web_view {

// One configured window and the web view of its page, in the helper, as the program asks for it
// over the link: the page's messages, its loads and its web process's end are told back. The
// window is mapped once its page has loaded, so that it never shows an empty view.
class ViewWindow {
 public:
  using Message = gtk::MessageLink::Message;
  using Tell = std::function<void(const Message&)>;

  ViewWindow(const Context& context, const WindowConfig& config, const Message& opening, Tell tell);
  ~ViewWindow();
  ViewWindow(const ViewWindow&) = delete;
  ViewWindow& operator=(const ViewWindow&) = delete;

  // A request from the program; false for one this window does not know.
  bool handle(const Message& message);

 private:
  void build_window();
  void open_view(const Message& opening);
  void map_window();
  void focus();
  void move_to(int x, int y);
  void resize_to(int width, int height);
  void fit_to_work_area();
  void report_geometry();
  static void on_view_load(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_map_wait(gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus(GtkWidget*, GdkEvent*, gpointer self);

  const Context& m_context;
  WindowConfig m_config;
  Tell m_tell;
  WebContext m_web;
  GtkWidget* m_window = nullptr;
  WebKitWebView* m_view = nullptr;
  std::unique_ptr<LinkedStore> m_store;
  std::unique_ptr<StorageBridge> m_bridge;
  bool m_shown = false;
  bool m_loaded = false;
  bool m_focus_wanted = false;
  guint m_map_wait = 0;
  // A fixed size as asked for, and the height it has on its monitor (less where it does not fit).
  int m_fixed_width = 0;
  int m_wanted_height = 0;
  int m_fixed_height = 0;
  bool m_fitted = false;
};

}  // namespace shell::web_view
