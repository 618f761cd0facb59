#pragma once

#include <webkit2/webkit2.h>

#include "shell/page_host/storage/page_storage.h"

namespace shell::web_view {

// A web view's localStorage made a view of the program's own store: before
// the page's scripts run it holds the store's items, and every change the
// page makes there is written to the store. Changes made elsewhere while the
// page runs are laid over its storage, and a page loaded again starts from
// the store as it is then.
class StorageBridge {
 public:
  StorageBridge(WebKitWebView* view, page_host::storage::PageStorage& store);
  ~StorageBridge();
  StorageBridge(const StorageBridge&) = delete;
  StorageBridge& operator=(const StorageBridge&) = delete;

  // The store changed: the page, and the next load, follow it (unless the page made the change).
  void store_changed();

 private:
  static void on_message(WebKitUserContentManager* content, WebKitJavascriptResult* result, gpointer self);
  void apply(const std::string& text);
  void seed();

  WebKitWebView* m_view;
  WebKitUserContentManager* m_content;
  page_host::storage::PageStorage& m_store;
  WebKitUserScript* m_seed = nullptr;
  gulong m_handler = 0;
  bool m_applying = false;
};

}  // namespace shell::web_view
