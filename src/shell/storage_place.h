#pragma once

#include <optional>
#include <string>

namespace shell {

// Where the web engine keeps the pages' storage for this run. On a full or
// read-only file system the engine would find it unwritable and throw the
// stored data away, so it is given a copy instead and the original stays as it was.
struct StoragePlace {
  std::string directory;              // empty: keep everything in memory
  std::optional<std::string> notice;  // one line for standard error, without the prefix
};

// The space a directory needs to be used as is: the engine's database and its journal.
constexpr unsigned long long kStorageRoomBytes = 1ull << 20;

// `directory` as is when it can take writes; otherwise a copy of it in a new
// directory under `scratch_parent`; otherwise memory only.
StoragePlace choose_storage_place(const std::string& directory, const std::string& scratch_parent);

}  // namespace shell
