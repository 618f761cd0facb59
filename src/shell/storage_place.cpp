#include "shell/storage_place.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace shell {
namespace fs = std::filesystem;
namespace {

constexpr const char* kCopyPrefix = "glimra-storage-";
// The only part of the engine's folder the pages use: their web storage.
constexpr const char* kPagesStorage = "localstorage";

unsigned long long room_in(const fs::path& directory) {
  struct statvfs info {};
  if (statvfs(directory.c_str(), &info) != 0 || (info.f_flag & ST_RDONLY)) return 0;
  return (unsigned long long)info.f_bavail * info.f_frsize;
}

// Writes a small file and reads it back: the directory takes writes.
bool probe_writes(const fs::path& directory) {
  std::error_code failure;
  fs::path probe = directory / (".write-probe-" + std::to_string(getpid()));
  std::vector<char> block(64 * 1024, 'g');
  bool written = false;
  {
    std::ofstream out(probe, std::ios::binary | std::ios::trunc);
    written = out && out.write(block.data(), std::streamsize(block.size())) && out.flush();
  }
  fs::remove(probe, failure);
  return written;
}

// The engine writes anywhere below its folder: every file and folder there must be ours to change.
bool tree_takes_writes(const fs::path& directory) {
  std::error_code failure;
  fs::create_directories(directory, failure);
  if (failure || room_in(directory) < kStorageRoomBytes || !probe_writes(directory)) return false;
  for (fs::recursive_directory_iterator it(directory, failure), end; !failure && it != end; it.increment(failure)) {
    int wanted = it->is_directory(failure) ? W_OK | X_OK : W_OK;
    if (access(it->path().c_str(), wanted) != 0) return false;
  }
  return !failure;
}

// The pages' storage as a folder of regular files; anything else there (a folder in the
// place of the database) the engine cannot open.
bool storage_is_sound(const fs::path& directory) {
  std::error_code failure;
  for (const auto& entry : fs::directory_iterator(directory / kPagesStorage, failure)) {
    if (!entry.is_regular_file(failure)) return false;
  }
  return true;
}

// Copies the readable regular files of the pages' storage; false when one could not be.
bool copy_pages_storage(const fs::path& from, const fs::path& to) {
  std::error_code failure;
  fs::path source = from / kPagesStorage;
  if (!fs::exists(source, failure)) return true;
  if (!fs::create_directory(to / kPagesStorage, failure)) return false;
  bool whole = true;
  for (const auto& entry : fs::directory_iterator(source, failure)) {
    std::error_code skipped;
    if (!entry.is_regular_file(skipped) ||
        !fs::copy_file(entry.path(), to / kPagesStorage / entry.path().filename(), skipped)) {
      whole = false;
    }
  }
  return whole && !failure;
}

// A lock on the copy's own folder, held until the last holder lets go. flock locks belong to
// the open file: another run, or another choice in this one, finds it taken.
std::shared_ptr<const int> hold(const fs::path& copy) {
  int fd = open(copy.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return nullptr;
  }
  return std::shared_ptr<const int>(new int(fd), [](const int* held) {
    close(*held);
    delete held;
  });
}

// Copies of earlier runs that no running instance holds.
void remove_dead_copies(const fs::path& scratch_parent) {
  std::error_code failure;
  for (const auto& entry : fs::directory_iterator(scratch_parent, failure)) {
    if (entry.path().filename().string().rfind(kCopyPrefix, 0) != 0) continue;
    if (auto held = hold(entry.path())) {
      std::error_code ignored;
      fs::remove_all(entry.path(), ignored);
    }
  }
}

}  // namespace

StoragePlace choose_storage_place(const std::string& directory, const std::string& scratch_parent) {
  bool sound = storage_is_sound(directory);
  if (sound && tree_takes_writes(directory)) return StoragePlace{directory, std::nullopt, nullptr};
  std::string why = sound ? "the data folder " + directory + " is full or read-only"
                          : "the stored settings in " + directory + " cannot be read";
  std::string lost = "; starting on the default settings, changes made now are not kept";

  std::error_code failure;
  fs::create_directories(scratch_parent, failure);
  remove_dead_copies(scratch_parent);
  std::string pattern = (fs::path(scratch_parent) / (std::string(kCopyPrefix) + "XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (room_in(scratch_parent) >= kStorageRoomBytes && mkdtemp(name.data())) {
    fs::path copy = name.data();
    if (auto held = hold(copy)) {
      bool read = copy_pages_storage(directory, copy);
      if (!read) why = "the stored settings in " + directory + " cannot be read";
      std::string kept = sound && read ? "; the stored settings are used, changes made now are not kept" : lost;
      return StoragePlace{copy.string(), why + kept, std::move(held), !(sound && read)};
    }
    fs::remove_all(copy, failure);
  }
  return StoragePlace{"", why + lost, nullptr, true};
}

std::optional<std::string> storage_loss(const std::string& directory) {
  if (room_in(directory) >= kStorageFullBytes) return std::nullopt;
  return "the data folder " + directory + " is full or read-only; changes made now are not kept";
}

}  // namespace shell
