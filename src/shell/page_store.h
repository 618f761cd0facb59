#pragma once

#include <functional>
#include <string>

#include "shell/page_host/storage/page_storage.h"

namespace shell {

// The pages' localStorage, kept by the program itself in one file of its data
// folder, so that no web engine has to run to read or write it. Every change
// is written at once, whole, to a new file that then takes the old one's
// place: a crash leaves the old record or the new one, never half of either.
// A file that cannot be parsed is moved aside, said once, and the defaults
// apply; a folder that cannot take writes keeps the changes for this run
// only, said once.
class PageStore : public page_host::storage::PageStorage {
 public:
  explicit PageStore(std::string path);
  PageStore(const PageStore&) = delete;
  PageStore& operator=(const PageStore&) = delete;

  // False until the file has been written once, by this run or an earlier one:
  // the pages' storage may still be in the web engine of an earlier version.
  bool written() const { return m_written; }
  // Takes the items read from that earlier storage and writes them, so that
  // later runs read the file alone. Changes made in the meantime stay on top.
  void adopt(Items items);

  // Called after every change, whoever made it.
  void on_change(std::function<void()> changed) { m_on_change = std::move(changed); }

  // Says once when the data folder can no longer take writes; true once said.
  bool check_room();

  Items items() const override { return m_items; }
  void set_item(const std::string& key, const std::string& value) override;
  void remove_item(const std::string& key) override;
  void clear() override;

 private:
  // True when a record was read.
  bool load();
  void set_aside(const std::string& why);
  void save();
  void changed();
  void say_loss(const std::string& line);

  std::string m_path;
  std::string m_directory;
  Items m_items;
  bool m_written = false;
  bool m_loss_said = false;
  // A damaged file that could not be moved aside is not written over.
  bool m_keep_file = false;
  std::function<void()> m_on_change;
};

}  // namespace shell
