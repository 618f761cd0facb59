#pragma once

#include <map>
#include <string>

namespace shell::page_host::storage {

// The hosted page's localStorage behind it: what the page starts with, and
// every change it makes, in order.
class PageStorage {
 public:
  using Items = std::map<std::string, std::string>;
  virtual ~PageStorage() = default;
  virtual Items items() const = 0;
  virtual void set_item(const std::string& key, const std::string& value) = 0;
  virtual void remove_item(const std::string& key) = 0;
  virtual void clear() = 0;
};

// Storage that lasts as long as the object: for tests, and for a page that
// has no other.
class MemoryStorage : public PageStorage {
 public:
  MemoryStorage() = default;
  explicit MemoryStorage(Items items) : m_items(std::move(items)) {}
  Items items() const override { return m_items; }
  void set_item(const std::string& key, const std::string& value) override { m_items[key] = value; }
  void remove_item(const std::string& key) override { m_items.erase(key); }
  void clear() override { m_items.clear(); }

 private:
  Items m_items;
};

}  // namespace shell::page_host::storage
