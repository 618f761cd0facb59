#pragma once

#include <memory>
#include <optional>
#include <string>

namespace shell {

// Where the web engine opens the pages' storage that earlier versions kept in
// it. The engine writes to a folder as it opens it, and one it cannot write
// (full, read-only, not ours) it cannot open, so it is given a copy of what
// can be read instead and the original stays as it was.
struct StoragePlace {
  std::string directory;              // empty: keep everything in memory
  std::optional<std::string> notice;  // one line for standard error, without the prefix
  // Held while the copy is in use: a later run removes only copies no process holds.
  std::shared_ptr<const int> live_copy;
  bool unreadable = false;  // what was stored cannot be read from here
};

// The space a directory needs to be used as is: the engine's database and its journal.
constexpr unsigned long long kStorageRoomBytes = 1ull << 20;
// Below this much room a running engine can no longer write its database.
constexpr unsigned long long kStorageFullBytes = 64ull << 10;

// `directory` as is when it and everything in it can take writes; otherwise a
// copy of its stored pages' data in a new directory under `scratch_parent`;
// otherwise memory only.
StoragePlace choose_storage_place(const std::string& directory, const std::string& scratch_parent);

// The line to say when `directory`, in use, can no longer take writes.
std::optional<std::string> storage_loss(const std::string& directory);

}  // namespace shell
