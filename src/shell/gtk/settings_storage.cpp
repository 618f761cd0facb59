/*
 * Mirrors a web view's localStorage in m_items and writes changes back as JavaScript. attach hooks
 * the load and termination signals; the first finished load, or attach on an already loaded page,
 * runs read_storage, whose reply finish_read merges. Every change goes through write, which queues
 * scripts in m_waiting while the page is not live or not yet read, and replays them in order after
 * the read or after a later load. m_live follows the web process: cleared on termination, set on
 * each finished load.
 */
#include "shell/gtk/settings_storage.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "shell/gtk/guard.h"

namespace shell::gtk {
namespace {

using Json = nlohmann::json;

// Keys and values as a JSON object of strings.
constexpr const char* kReadScript =
    "JSON.stringify(Object.fromEntries(Array.from({length: localStorage.length}, (_, i) => localStorage.key(i))"
    ".map((k) => [k, localStorage.getItem(k)])))";

// Gives a JSON string literal, which is also a valid JavaScript string, with invalid UTF-8
// replaced rather than thrown on.
std::string quoted(const std::string& text) { return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

void SettingsStorage::attach(WebKitWebView* view) {
  m_view = WEBKIT_WEB_VIEW(g_object_ref(view));
  m_load_handler = g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  m_terminate_handler = g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_terminated), this);
  // The page may have loaded already.
  if (!webkit_web_view_is_loading(view) && webkit_web_view_get_uri(view)) {
    m_live = true;
    read_storage();
  }
}

SettingsStorage::~SettingsStorage() {
  if (!m_view) return;
  g_signal_handler_disconnect(m_view, m_load_handler);
  g_signal_handler_disconnect(m_view, m_terminate_handler);
  g_object_unref(m_view);
}

void SettingsStorage::when_read(std::function<void()> ready) {
  if (m_read) {
    ready();
    return;
  }
  m_ready.push_back(std::move(ready));
}

void SettingsStorage::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  guarded([&] {
    auto* self = static_cast<SettingsStorage*>(data);
    self->m_live = true;
    if (!self->m_read) {
      self->read_storage();
      return;
    }
    // Writes held while the web process was down go to the reloaded page in the order they were
    // made; the moved-from vector is cleared so that it is surely empty.
    auto waiting = std::move(self->m_waiting);
    self->m_waiting.clear();
    for (auto& script : waiting) self->write(std::move(script));
  });
}

void SettingsStorage::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  static_cast<SettingsStorage*>(data)->m_live = false;
}

void SettingsStorage::read_storage() {
  // Stops a second evaluation when attach and a load event both ask for the read before the first
  // reply.
  if (m_reading) return;
  m_reading = true;
  webkit_web_view_evaluate_javascript(
      m_view, kReadScript, -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        guarded([&] {
          auto* self = static_cast<SettingsStorage*>(data);
          self->m_reading = false;
          GError* failure = nullptr;
          JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &failure);
          Items items;
          if (value) {
            char* text = jsc_value_to_string(value);
            Json parsed = Json::parse(text ? text : "", nullptr, false);
            g_free(text);
            g_object_unref(value);
            if (parsed.is_object()) {
              for (auto& [key, item] : parsed.items()) {
                if (item.is_string()) items[key] = item.get<std::string>();
              }
            }
          } else {
            std::fprintf(stderr, "[glimra] the stored settings cannot be read: %s\n",
                         failure ? failure->message : "unknown error");
            g_clear_error(&failure);
          }
          // A failed or unparsable read still finishes, with no stored items, so when_read callers
          // are never left waiting.
          self->finish_read(std::move(items));
        });
      },
      this);
}

// Changes made before the read (none in practice: the page starts after it)
// are laid over what was stored.
void SettingsStorage::finish_read(Items items) {
  // Stored {a:1, b:2} with an earlier local set of b to 3 gives {a:1, b:3}.
  for (auto& [key, value] : m_items) items[key] = value;
  m_items = std::move(items);
  m_read = true;
  auto waiting = std::move(m_waiting);
  m_waiting.clear();
  // Queued writes are sent before the ready callbacks run.
  for (auto& script : waiting) write(std::move(script));
  auto ready = std::move(m_ready);
  m_ready.clear();
  for (auto& fn : ready) fn();
}

void SettingsStorage::set_item(const std::string& key, const std::string& value) {
  m_items[key] = value;
  write("localStorage.setItem(" + quoted(key) + "," + quoted(value) + ")");
}

void SettingsStorage::remove_item(const std::string& key) {
  m_items.erase(key);
  write("localStorage.removeItem(" + quoted(key) + ")");
}

void SettingsStorage::clear() {
  m_items.clear();
  write("localStorage.clear()");
}

void SettingsStorage::write(std::string script) {
  if (!m_live || !m_read) {
    m_waiting.push_back(std::move(script));
    return;
  }
  webkit_web_view_evaluate_javascript(m_view, script.data(), gssize(script.size()), nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

}  // namespace shell::gtk
