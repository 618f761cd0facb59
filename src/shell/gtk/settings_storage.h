#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

#include "shell/page_host/storage/page_storage.h"

namespace shell::gtk {

// The hosted overlay page's localStorage, kept in the web storage of a page
// that lives for the whole run (the settings page's view): both pages then
// read and write one record, and a record stored by a version whose overlay
// was a web view is read as it was. The view's storage is read once, when its
// page has first loaded; later changes are written through as they happen,
// and those made while its web process is down are written when its page is
// back.
class SettingsStorage : public page_host::storage::PageStorage {
 public:
  SettingsStorage() = default;
  ~SettingsStorage() override;
  // The view whose page's storage this is; changes made before wait for it.
  void attach(WebKitWebView* view);
  bool attached() const { return m_view != nullptr; }
  SettingsStorage(const SettingsStorage&) = delete;
  SettingsStorage& operator=(const SettingsStorage&) = delete;

  // Calls ready once the view's storage has been read, or could not be.
  void when_read(std::function<void()> ready);
  bool read() const { return m_read; }

  Items items() const override { return m_items; }
  void set_item(const std::string& key, const std::string& value) override;
  void remove_item(const std::string& key) override;
  void clear() override;

 private:
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self);
  void read_storage();
  void finish_read(Items items);
  void write(std::string script);

  WebKitWebView* m_view = nullptr;
  Items m_items;
  bool m_read = false;
  bool m_reading = false;
  bool m_live = false;
  std::vector<std::string> m_waiting;
  std::vector<std::function<void()>> m_ready;
  gulong m_load_handler = 0;
  gulong m_terminate_handler = 0;
};

}  // namespace shell::gtk
