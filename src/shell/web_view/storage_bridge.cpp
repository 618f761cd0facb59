/*
 * Keeps a web view's localStorage in step with a PageStorage through a document-start user script
 * and a script message handler. seed() builds the script: it fills storage with the store's items
 * as JSON and wraps setItem, removeItem and clear so that each change is posted to the "storage"
 * handler. on_message checks that the view shows one of the program's own pages, and apply()
 * writes the change into the store. store_changed() reseeds the script and, unless the change came
 * from apply, pushes the items into the running page through the replace function that the script
 * leaves on window. The content manager holds a reference until the destructor has removed the
 * handler and the script.
 */
#include "shell/web_view/storage_bridge.h"

#include <nlohmann/json.hpp>
#include <string>

#include "shell/gtk/guard.h"
#include "shell/page_items_json.h"
#include "shell/web_view/web_context.h"

namespace shell::web_view {

using gtk::guarded;
namespace {

using Json = nlohmann::json;

// Must match window.webkit.messageHandlers.storage in the seed script and the detail in the signal
// name used below.
constexpr const char* kHandler = "storage";

// Runs before the page's scripts: the page's storage is made to hold the store's items, and the
// Storage methods the pages use tell the program of each change after making it. `replace` lays
// the store over the storage without telling it back.
constexpr const char* kSeedScript = R"JS((() => {
  'use strict';
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.storage;
  let storage;
  try { storage = window.localStorage; } catch { return; }
  if (!handler || !storage || window.__GLIMRA_STORAGE__) return;
  const proto = Object.getPrototypeOf(storage);
  const { setItem, removeItem, clear } = proto;
  const post = (change) => handler.postMessage(JSON.stringify(change));
  const replace = (items) => {
    clear.call(storage);
    for (const key of Object.keys(items)) setItem.call(storage, key, items[key]);
  };
  replace(ITEMS);
  proto.setItem = function (key, value) {
    setItem.call(this, key, value);
    if (this === storage) post({ op: 'set', key: String(key), value: String(value) });
  };
  proto.removeItem = function (key) {
    removeItem.call(this, key);
    if (this === storage) post({ op: 'remove', key: String(key) });
  };
  proto.clear = function () {
    clear.call(this);
    if (this === storage) post({ op: 'clear' });
  };
  Object.defineProperty(window, '__GLIMRA_STORAGE__', { value: Object.freeze({ replace }) });
})();)JS";

// ensure_ascii is on and invalid UTF-8 is replaced rather than thrown on, so the dump is plain
// ASCII JSON that can be spliced into script source as an object literal.
std::string items_json(const page_host::storage::PageStorage& store) {
  return items_to_json(store.items()).dump(-1, ' ', true, Json::error_handler_t::replace);
}

}  // namespace

StorageBridge::StorageBridge(WebKitWebView* view, page_host::storage::PageStorage& store)
    : m_view(view), m_content(webkit_web_view_get_user_content_manager(view)), m_store(store) {
  g_object_ref(m_content);
  seed();
  m_handler = g_signal_connect(m_content, "script-message-received::storage", G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler(m_content, kHandler);
}

StorageBridge::~StorageBridge() {
  g_signal_handler_disconnect(m_content, m_handler);
  webkit_user_content_manager_unregister_script_message_handler(m_content, kHandler);
  if (m_seed) {
    webkit_user_content_manager_remove_script(m_content, m_seed);
    webkit_user_script_unref(m_seed);
  }
  g_object_unref(m_content);
}

// The seed holds the items as they are now, for the next load of the page.
void StorageBridge::seed() {
  // The earlier seed is removed first, so that each load runs only one seed script.
  if (m_seed) {
    webkit_user_content_manager_remove_script(m_content, m_seed);
    webkit_user_script_unref(m_seed);
  }
  std::string source = kSeedScript;
  // The first and only "ITEMS" (5 characters) becomes the JSON; for example, items {a: "1"} turn
  // it into replace({"a":"1"}).
  source.replace(source.find("ITEMS"), 5, items_json(m_store));
  m_seed = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(m_content, m_seed);
}

void StorageBridge::store_changed() {
  seed();
  // When apply made the change, the page already holds it, so only the seed for the next load is
  // refreshed.
  if (m_applying) return;
  // The && guard leaves the page alone wherever the seed script returned early and defined no
  // replace.
  std::string script = "window.__GLIMRA_STORAGE__ && window.__GLIMRA_STORAGE__.replace(" + items_json(m_store) + ")";
  webkit_web_view_evaluate_javascript(m_view, script.data(), gssize(script.size()), nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

void StorageBridge::on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  guarded([&] {
    auto* self = static_cast<StorageBridge*>(data);
    // Only our own pages may write the store.
    if (!WebContext::is_own_page(self->m_view)) return;
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    // The seed script only posts strings from JSON.stringify; anything else is dropped.
    if (!jsc_value_is_string(value)) return;
    char* text = jsc_value_to_string(value);
    std::string message = text ? text : "";
    g_free(text);
    self->apply(message);
  });
}

void StorageBridge::apply(const std::string& text) {
  Json change = Json::parse(text, nullptr, false);
  // Parsing without exceptions gives a discarded value on bad text, which is not an object, and a
  // missing "op" reads as null, which is not a string.
  if (!change.is_object() || !change["op"].is_string()) return;
  std::string op = change["op"].get<std::string>();
  // m_applying is held for the duration of the store call; unknown ops or missing fields change
  // nothing.
  m_applying = true;
  if (op == "set" && change["key"].is_string() && change["value"].is_string()) {
    m_store.set_item(change["key"].get<std::string>(), change["value"].get<std::string>());
  } else if (op == "remove" && change["key"].is_string()) {
    m_store.remove_item(change["key"].get<std::string>());
  } else if (op == "clear") {
    m_store.clear();
  }
  m_applying = false;
}

}  // namespace shell::web_view
