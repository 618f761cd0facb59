#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "shell/context.h"
#include "shell/storage_place.h"

namespace shell::web_view {

// A web context for the program's pages: the embedded pages served from the
// "glimra" scheme at a single origin. Its web storage is kept in memory, or,
// to read what earlier versions stored, in the given place.
class WebContext {
 public:
  static constexpr const char* kScheme = "glimra";
  static constexpr const char* kOrigin = "glimra://app";

  WebContext(const Context& context, const StoragePlace* storage = nullptr);
  ~WebContext();
  WebContext(const WebContext&) = delete;
  WebContext& operator=(const WebContext&) = delete;

  // A web view for one window, with the script object injected and messages
  // from its page handed to on_message (text) and on_loaded.
  WebKitWebView* create_view(std::function<void(const std::string&)> on_message);

  static bool is_own_page(WebKitWebView* view);
  // The filter that keeps every view on the "glimra" scheme, for the whole run.
  static WebKitUserContentFilter* own_filter();

 private:
  static void serve(WebKitURISchemeRequest* request, gpointer self);

  const Context& m_context;
  WebKitWebContext* m_web_context = nullptr;
  WebKitWebView* m_first_view = nullptr;
};

}  // namespace shell::web_view
