#include "shell/storage_place.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace shell {
namespace fs = std::filesystem;
namespace {

bool has_room(const fs::path& directory) {
  struct statvfs info {};
  if (statvfs(directory.c_str(), &info) != 0 || (info.f_flag & ST_RDONLY)) return false;
  return (unsigned long long)info.f_bavail * info.f_frsize >= kStorageRoomBytes;
}

// Writes a small file and reads it back: the directory takes writes.
bool takes_writes(const fs::path& directory) {
  std::error_code failure;
  fs::create_directories(directory, failure);
  if (failure || !has_room(directory)) return false;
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

}  // namespace

StoragePlace choose_storage_place(const std::string& directory, const std::string& scratch_parent) {
  if (takes_writes(directory)) return StoragePlace{directory, std::nullopt};
  std::string why = "the data folder " + directory + " is full or read-only";

  std::error_code failure;
  fs::create_directories(scratch_parent, failure);
  // Copies of earlier runs: only one instance runs, and it is this one.
  for (const auto& entry : fs::directory_iterator(scratch_parent, failure)) {
    if (entry.path().filename().string().rfind("glimra-storage-", 0) == 0) fs::remove_all(entry.path(), failure);
  }
  failure.clear();
  std::string pattern = (fs::path(scratch_parent) / "glimra-storage-XXXXXX").string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!failure && has_room(scratch_parent) && mkdtemp(name.data())) {
    fs::path copy = name.data();
    if (fs::exists(directory, failure)) {
      fs::copy(directory, copy, fs::copy_options::recursive | fs::copy_options::overwrite_existing, failure);
    }
    if (!failure) {
      return StoragePlace{copy.string(), why + "; the stored settings are used, changes made now are not kept"};
    }
    fs::remove_all(copy, failure);
  }
  return StoragePlace{"", why + "; starting on the default settings, changes made now are not kept"};
}

}  // namespace shell
