#pragma once

#include <functional>
#include <string>

#include "shell/gtk/message_link.h"
#include "shell/page_host/storage/page_storage.h"

namespace shell::web_view {

// The helper's copy of the program's store: the page's changes are made here and told to the
// program, which keeps the file; the program's own changes replace the copy.
class LinkedStore : public page_host::storage::PageStorage {
 public:
  LinkedStore(Items items, std::function<void(const gtk::MessageLink::Message&)> tell)
      : m_items(std::move(items)), m_tell(std::move(tell)) {}

  void replace(Items items) { m_items = std::move(items); }

  Items items() const override { return m_items; }
  void set_item(const std::string& key, const std::string& value) override {
    m_items[key] = value;
    m_tell({{"t", "store_set"}, {"key", key}, {"value", value}});
  }
  void remove_item(const std::string& key) override {
    m_items.erase(key);
    m_tell({{"t", "store_remove"}, {"key", key}});
  }
  void clear() override {
    m_items.clear();
    m_tell({{"t", "store_clear"}});
  }

 private:
  Items m_items;
  std::function<void(const gtk::MessageLink::Message&)> m_tell;
};

}  // namespace shell::web_view
