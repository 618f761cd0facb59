#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "shell/context.h"
#include "shell/storage_place.h"

namespace shell::gtk {

// The one web context of the program: persistent storage under the user's
// data directory, and the embedded pages served from the "glimra" scheme at a
// single origin, so that every page shares web storage.
class WebContext {
 public:
  static constexpr const char* kScheme = "glimra";
  static constexpr const char* kOrigin = "glimra://app";

  WebContext(const Context& context);
  ~WebContext();
  WebContext(const WebContext&) = delete;
  WebContext& operator=(const WebContext&) = delete;

  // A web view for one window, with the script object injected and messages
  // from its page handed to on_message (text) and on_loaded.
  WebKitWebView* create_view(std::function<void(const std::string&)> on_message);

  static bool is_own_page(WebKitWebView* view);

 private:
  static void serve(WebKitURISchemeRequest* request, gpointer self);

  const Context& m_context;
  StoragePlace m_storage;
  WebKitWebContext* m_web_context = nullptr;
  WebKitWebView* m_first_view = nullptr;
  WebKitUserContentFilter* m_filter = nullptr;
};

}  // namespace shell::gtk
