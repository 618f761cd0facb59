#include "shell/page_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "shell/storage_place.h"

namespace shell {
namespace fs = std::filesystem;
namespace {

using Json = nlohmann::json;

bool write_all(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// The whole text to a new file beside `path`, then in its place.
bool replace_file(const std::string& path, const std::string& text) {
  std::string temporary = path + ".new-" + std::to_string(getpid());
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool written = write_all(fd, text) && ::fsync(fd) == 0;
  written = ::close(fd) == 0 && written;
  if (written && ::rename(temporary.c_str(), path.c_str()) == 0) return true;
  ::unlink(temporary.c_str());
  return false;
}

}  // namespace

PageStore::PageStore(std::string path) : m_path(std::move(path)), m_directory(fs::path(m_path).parent_path().string()) {
  std::error_code ignored;
  fs::create_directories(m_directory, ignored);
  bool read = load();
  if (m_loss_said) return;
  if (storage_loss(m_directory) || ::access(m_directory.c_str(), W_OK) != 0) {
    // Said as it is: the stored settings are in force only where a record was read.
    say_loss("the data folder " + m_directory + " is full or read-only; " +
             (read ? "the stored settings are used, " : "") + "changes made now are not kept");
  }
}

bool PageStore::load() {
  // Only a file that is not there is no record: one the folder does not let us look at
  // (not ours, no permission) may hold settings, which then cannot be used.
  std::error_code failure;
  fs::file_status status = fs::status(m_path, failure);
  if (failure && failure != std::errc::no_such_file_or_directory) {
    set_aside(failure.message());
    return false;
  }
  if (!fs::exists(status)) return false;
  std::ifstream in(m_path, std::ios::binary);
  if (!in) {
    set_aside(std::strerror(errno));
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    set_aside("it cannot be read");
    return false;
  }
  Json parsed = Json::parse(text.str(), nullptr, false);
  if (!parsed.is_object()) {
    set_aside("it is not a record of settings");
    return false;
  }
  Items items;
  for (auto& [key, value] : parsed.items()) {
    if (!value.is_string()) {
      set_aside("the value of \"" + key + "\" is not text");
      return false;
    }
    items[key] = value.get<std::string>();
  }
  m_items = std::move(items);
  m_written = true;
  return true;
}

// The file was ours: the pages' storage moved here long ago, so the defaults
// apply from now on, and the file is kept for whoever wants to look at it.
void PageStore::set_aside(const std::string& why) {
  m_written = true;
  std::string aside = m_path + ".damaged-" + std::to_string(std::time(nullptr));
  if (::rename(m_path.c_str(), aside.c_str()) == 0) {
    std::fprintf(stderr, "[glimra] the stored settings in %s cannot be read (%s); they are kept in %s and the defaults apply\n",
                 m_path.c_str(), why.c_str(), aside.c_str());
    return;
  }
  m_keep_file = true;
  say_loss("the stored settings in " + m_path + " cannot be read (" + why +
           "); starting on the default settings, changes made now are not kept");
}

void PageStore::adopt(Items items) {
  for (auto& [key, value] : m_items) items[key] = value;
  m_items = std::move(items);
  changed();
}

void PageStore::set_item(const std::string& key, const std::string& value) {
  auto it = m_items.find(key);
  if (it != m_items.end() && it->second == value) return;
  m_items[key] = value;
  changed();
}

void PageStore::remove_item(const std::string& key) {
  if (m_items.erase(key) == 0) return;
  changed();
}

void PageStore::clear() {
  if (m_items.empty()) return;
  m_items.clear();
  changed();
}

void PageStore::changed() {
  save();
  if (m_on_change) m_on_change();
}

void PageStore::save() {
  if (m_keep_file) return;
  std::error_code ignored;
  fs::create_directories(m_directory, ignored);
  Json record = Json::object();
  for (const auto& [key, value] : m_items) record[key] = value;
  if (replace_file(m_path, record.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n")) {
    m_written = true;
    return;
  }
  say_loss("the data folder " + m_directory + " is full or read-only; changes made now are not kept");
}

bool PageStore::check_room() {
  if (!m_loss_said) {
    if (auto loss = storage_loss(m_directory)) say_loss(*loss);
  }
  return m_loss_said;
}

void PageStore::say_loss(const std::string& line) {
  if (m_loss_said) return;
  m_loss_said = true;
  std::fprintf(stderr, "[glimra] %s\n", line.c_str());
}

}  // namespace shell
