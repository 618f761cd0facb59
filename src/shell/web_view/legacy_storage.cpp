#include "shell/web_view/legacy_storage.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "shell/gtk/guard.h"
#include "shell/page_items_json.h"
#include "shell/storage_place.h"

namespace shell::web_view {

using gtk::guarded;
namespace {

using Json = nlohmann::json;

// Keys and values as a JSON object of strings.
constexpr const char* kReadScript =
    "JSON.stringify(Object.fromEntries(Array.from({length: localStorage.length}, (_, i) => localStorage.key(i))"
    ".map((k) => [k, localStorage.getItem(k)])))";

// An empty document of the pages' origin: its web storage is theirs.
constexpr const char* kOriginPage = "glimra://app/";

}  // namespace

LegacyStorage::LegacyStorage(const Context& context, const std::string& web_data, Done done) : m_done(std::move(done)) {
  // The engine writes to its database as it opens it: a folder it cannot write is read from a copy.
  StoragePlace place = choose_storage_place(web_data, g_get_user_runtime_dir());
  if (place.unreadable && place.notice) std::fprintf(stderr, "[glimra] %s\n", place.notice->c_str());
  if (place.directory.empty()) {
    finish(std::nullopt);
    return;
  }
  if (place.unreadable) {
    // Nothing can be read from it, now or later: the record starts afresh and the folder stays as it is.
    finish(Items{});
    return;
  }
  m_web = std::make_unique<WebContext>(context, &place);
  m_view = WEBKIT_WEB_VIEW(g_object_ref_sink(m_web->create_view([](const std::string&) {})));
  g_signal_connect(m_view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(m_view, "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(m_view, "web-process-terminated", G_CALLBACK(on_terminated), this);
  webkit_web_view_load_html(m_view, "<!doctype html>", kOriginPage);
}

LegacyStorage::~LegacyStorage() {
  if (m_view) {
    g_signal_handlers_disconnect_by_data(m_view, this);
    g_object_unref(m_view);
  }
}

void LegacyStorage::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  guarded([&] { static_cast<LegacyStorage*>(data)->read(); });
}

gboolean LegacyStorage::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* failure, gpointer data) {
  guarded([&] {
    std::fprintf(stderr, "[glimra] the stored settings cannot be read: %s\n", failure ? failure->message : "unknown error");
    static_cast<LegacyStorage*>(data)->finish(std::nullopt);
  });
  return FALSE;
}

void LegacyStorage::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  guarded([&] {
    std::fprintf(stderr, "[glimra] the stored settings cannot be read: the web process ended\n");
    static_cast<LegacyStorage*>(data)->finish(std::nullopt);
  });
}

void LegacyStorage::read() {
  webkit_web_view_evaluate_javascript(
      m_view, kReadScript, -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        guarded([&] {
          GError* failure = nullptr;
          JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &failure);
          if (!value) {
            std::fprintf(stderr, "[glimra] the stored settings cannot be read: %s\n",
                         failure ? failure->message : "unknown error");
            g_clear_error(&failure);
            static_cast<LegacyStorage*>(data)->finish(std::nullopt);
            return;
          }
          char* text = jsc_value_to_string(value);
          Json parsed = Json::parse(text ? text : "", nullptr, false);
          g_free(text);
          g_object_unref(value);
          static_cast<LegacyStorage*>(data)->finish(items_from_json(parsed));
        });
      },
      this);
}

// Handed over from the main loop: the one who is told may end this reader, and with it the view
// whose signal is running now.
void LegacyStorage::finish(std::optional<Items> items) {
  if (!m_done) return;
  struct Handover {
    Done done;
    std::optional<Items> items;
  };
  auto* handover = new Handover{std::move(m_done), std::move(items)};
  m_done = nullptr;
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        guarded([&] {
          auto* h = static_cast<Handover*>(data);
          h->done(std::move(h->items));
        });
        return G_SOURCE_REMOVE;
      },
      handover, [](gpointer data) { delete static_cast<Handover*>(data); });
}

}  // namespace shell::web_view
