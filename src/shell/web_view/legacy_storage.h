#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>

#include "shell/context.h"
#include "shell/web_view/web_context.h"
#include "shell/page_host/storage/page_storage.h"

namespace shell::web_view {

// The pages' storage as earlier versions left it, in the web engine's own
// database under the data folder: read once, through a hidden view of the
// pages' origin in a web context of its own, which ends with the read.
class LegacyStorage {
 public:
  using Items = page_host::storage::PageStorage::Items;
  // nullopt: the storage could not be read.
  using Done = std::function<void(std::optional<Items>)>;

  // Reads the storage under web_data and calls done on the main thread, once.
  LegacyStorage(const Context& context, const std::string& web_data, Done done);
  ~LegacyStorage();
  LegacyStorage(const LegacyStorage&) = delete;
  LegacyStorage& operator=(const LegacyStorage&) = delete;

 private:
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri, GError* failure, gpointer self);
  static void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self);
  void read();
  void finish(std::optional<Items> items);

  std::unique_ptr<WebContext> m_web;
  WebKitWebView* m_view = nullptr;
  Done m_done;
};

}  // namespace shell::web_view
