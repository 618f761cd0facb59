// The pages' storage as the program's own file: kept across runs, a damaged file set aside
// rather than written over, and a data folder that cannot take writes said once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "shell/page_store.h"
#include "native/file_text.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using Items = shell::PageStore::Items;

namespace {

using glimra::testing::read_file;
using glimra::testing::write_file;

// Counts newline characters; each message the store prints ends with one, so this is its number of
// messages.
int lines_of(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

// Lists every entry in `folder` in the order the directory gives, which is not sorted.
std::vector<fs::path> files_in(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
  return files;
}

struct StoreFolder : ::testing::Test {
  void SetUp() override {
    // The process id keeps the folders of runs going at once apart; anything left over from an
    // earlier run is removed first.
    root = fs::temp_directory_path() / ("glimra-page-store-" + std::to_string(getpid()));
    fs::remove_all(root);
    // The "data" folder is not created here; the store makes it when it first writes.
    path = root / "data" / "storage.json";
  }
  void TearDown() override {
    std::error_code ignored;
    // Takes an error code so removal never throws, even when a case left a folder's mode changed.
    fs::remove_all(root, ignored);
  }
  fs::path root;
  fs::path path;
};

TEST_F(StoreFolder, ChangesAreKeptForTheNextRun) {
  {
    shell::PageStore store(path.string());
    // A new store has never written its file, so the caller may still have to take the items over
    // from the web engine.
    EXPECT_FALSE(store.written()) << "a store never written may still be in the web engine";
    int changes = 0;
    store.on_change([&] { ++changes; });
    store.set_item("glimra_appearance_v1", R"({"scale":1.4})");
    store.set_item("other", "\"quoted\" \xC3\xA9");
    // Setting a value equal to the stored one neither writes nor calls the change hook, nor does
    // removing a missing key, so two changes are counted.
    store.set_item("other", "\"quoted\" \xC3\xA9");  // the same value again: nothing to write
    store.remove_item("missing");
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(store.written());
  }
  {
    // A second store on the same path reads back both items, quotes and UTF-8 bytes unchanged.
    shell::PageStore store(path.string());
    EXPECT_TRUE(store.written());
    EXPECT_EQ(store.items(), (Items{{"glimra_appearance_v1", R"({"scale":1.4})"}, {"other", "\"quoted\" \xC3\xA9"}}));
    store.remove_item("other");
  }
  EXPECT_EQ(shell::PageStore(path.string()).items(), (Items{{"glimra_appearance_v1", R"({"scale":1.4})"}}));
  {
    shell::PageStore store(path.string());
    // Clearing writes an empty record rather than removing the file, so the next store still
    // counts as written.
    store.clear();
  }
  shell::PageStore cleared(path.string());
  EXPECT_TRUE(cleared.items().empty());
  EXPECT_TRUE(cleared.written());
  // Only the store's file may remain in its folder after all these writes.
  EXPECT_EQ(files_in(path.parent_path()), std::vector<fs::path>{path}) << "no temporary file is left";
}

TEST_F(StoreFolder, AdoptedItemsAreWrittenUnderTheChangesMadeMeanwhile) {
  {
    shell::PageStore store(path.string());
    store.set_item("glimra_appearance_v1", "new");
  }
  // Removing the file makes the next store one that has never written, as on a first run.
  fs::remove(path);
  shell::PageStore store(path.string());
  store.set_item("glimra_appearance_v1", "chosen while reading");
  // Adopted items fill in what the store lacks; a key set before adoption keeps its own value and
  // "kept" is added, and the merged result is written.
  store.adopt(Items{{"glimra_appearance_v1", "stored by the engine"}, {"kept", "1"}});
  EXPECT_EQ(shell::PageStore(path.string()).items(),
            (Items{{"glimra_appearance_v1", "chosen while reading"}, {"kept", "1"}}));

  // Nothing to adopt still marks the move done: later runs make no web view to look.
  fs::path empty = root / "empty" / "storage.json";
  // Adopting nothing still writes a file, so a later store reports it as written.
  shell::PageStore(empty.string()).adopt({});
  EXPECT_TRUE(shell::PageStore(empty.string()).written());
}

TEST_F(StoreFolder, ADamagedFileIsSetAsideAndTheDefaultsApply) {
  struct Case {
    const char* what;
    std::string text;
  };
  // Truncated JSON, a JSON array and an object whose value is not a string are each treated as a
  // damaged file.
  for (const Case& c : {Case{"not JSON", "{\"glimra_appearance_v1\": \"{\\\"sca"},
                        Case{"not an object", "[\"glimra_appearance_v1\"]"},
                        Case{"a value that is not text", R"({"glimra_appearance_v1": {"scale": 1.4}})"}}) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root);
    write_file(path, c.text);
    testing::internal::CaptureStderr();
    shell::PageStore store(path.string());
    std::string said = testing::internal::GetCapturedStderr();
    // A damaged file is reported in exactly one line, which names the path.
    EXPECT_EQ(lines_of(said), 1);
    EXPECT_THAT(said, HasSubstr("[glimra] the stored settings in " + path.string() + " cannot be read"));
    EXPECT_TRUE(store.items().empty());
    // The store counts as written even though its file was unreadable.
    EXPECT_TRUE(store.written()) << "the record moved here before: the engine's old one is not read again";

    // The first write moves the damaged file aside and then writes a new record in its place.
    store.set_item("glimra_appearance_v1", "fresh");
    std::vector<fs::path> files = files_in(path.parent_path());
    ASSERT_EQ(files.size(), 2u);
    // Directory order is not fixed, so the set-aside file is whichever of the two entries is not
    // the store's path.
    fs::path aside = files[0] == path ? files[1] : files[0];
    EXPECT_THAT(aside.filename().string(), HasSubstr("storage.json.damaged-"));
    EXPECT_THAT(said, HasSubstr(aside.string()));
    // The set-aside file keeps the damaged text byte for byte, and the message names where it
    // went.
    EXPECT_EQ(read_file(aside), c.text);
    EXPECT_EQ(shell::PageStore(path.string()).items(), (Items{{"glimra_appearance_v1", "fresh"}}));
  }
}

// What a store opened by a user other than the folder's owner reads and says: the
// number of items it holds, then its lines. As root the store is opened by `nobody`.
std::string open_as_another_user(const fs::path& path) {
  // The child's standard error is sent into this pipe so the parent can read everything the store
  // printed.
  int out[2];
  if (pipe(out) != 0) return "no pipe";
  pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDERR_FILENO);
    // Running as root, the child becomes user and group 65534 before opening the store; if it
    // cannot, it exits and the parent reads nothing.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    // The child prints the number of items read, then tries one write, which may print the store's
    // message about the folder.
    shell::PageStore store(path.string());
    std::fprintf(stderr, "items %zu\n", store.items().size());
    store.set_item("glimra_appearance_v1", "pink");
    std::fflush(stderr);
    // `_exit` leaves the child without running the parent's exit handlers or flushing the test
    // framework's state a second time.
    _exit(0);
  }
  // The parent closes its own write end so that `read` returns 0 once the child has exited.
  close(out[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return text;
}

TEST_F(StoreFolder, AFolderOfAnotherUserSaysWhetherTheStoredSettingsAreUsed) {
  struct Case {
    const char* what;
    mode_t mode_as_root;  // the folder stays root's, opened by nobody
    mode_t mode_as_user;  // the folder is ours, its mode keeps us out
    bool stored;
    std::string read;
    const char* said;
  };
  // As root the folder stays root's and `nobody` is refused writes by 0555 and refused everything
  // by 0700; as a plain user the folder is ours, and 0555 or 0000 on it refuses the same.
  const Case cases[] = {
      {"readable, not writable", 0555, 0555, true, "items 1\n",
       "is full or read-only; the stored settings are used, changes made now are not kept"},
      {"readable, not writable, nothing stored", 0555, 0555, false, "items 0\n",
       "is full or read-only; changes made now are not kept"},
      {"not readable", 0700, 0000, true, "items 0\n",
       "cannot be read (Permission denied); starting on the default settings, changes made now are not kept"},
  };
  const std::string stored = R"({"glimra_appearance_v1":"yellow"})";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root);
    fs::create_directories(path.parent_path());
    if (c.stored) write_file(path, stored);
    // Lets the other user pass through the root folder to reach the data folder.
    fs::permissions(root, fs::perms(0755));
    mode_t mode = geteuid() == 0 ? c.mode_as_root : c.mode_as_user;
    ASSERT_EQ(chmod(path.parent_path().c_str(), mode), 0);
    std::string heard = open_as_another_user(path);
    // Gives the folder back its usual mode so the next case and teardown can remove it.
    chmod(path.parent_path().c_str(), 0700);
    // Two lines: the child's item count, then the store's single message about the folder.
    EXPECT_EQ(lines_of(heard), 2) << heard;
    EXPECT_THAT(heard, HasSubstr(c.read));
    EXPECT_THAT(heard, HasSubstr(c.said));
    // Neither reading nor the refused write changes the folder: a stored file keeps its text and
    // no file appears where none was.
    EXPECT_EQ(fs::exists(path) ? read_file(path) : "", c.stored ? stored : "") << "the folder is left as it was";
  }
}

// A 256 KiB tmpfs of the test's own, to fill or make read-only.
struct SmallStoreDisk : StoreFolder {
  void SetUp() override {
    StoreFolder::SetUp();
    fs::create_directories(root / "disk");
    // Mounting needs root; elsewhere the tests of this fixture are skipped.
    if (mount("tmpfs", (root / "disk").c_str(), "tmpfs", 0, "size=256k") != 0) {
      GTEST_SKIP() << "no file system of our own can be mounted here (needs root)";
    }
    mounted = true;
    path = root / "disk" / "data" / "storage.json";
  }
  void TearDown() override {
    // A detached unmount lets the mount point go even while something in it is still open.
    if (mounted) umount2((root / "disk").c_str(), MNT_DETACH);
    StoreFolder::TearDown();
  }
  // Writes 4 KiB blocks of zeros until a write or flush fails, which leaves the 256 KiB disk with
  // no free space.
  void fill() {
    std::ofstream filler(root / "disk" / "filler", std::ios::binary);
    std::string block(4096, '\0');
    while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush()) {
    }
  }
  void make_read_only() {
    // Remounts the same file system read-only, keeping its contents.
    ASSERT_EQ(mount("tmpfs", (root / "disk").c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=256k"), 0);
  }
  bool mounted = false;
};

TEST_F(SmallStoreDisk, AFolderThatCannotTakeWritesIsReadAndLeftAsItWas) {
  const std::string stored = R"({"glimra_appearance_v1":"yellow"})";
  for (bool read_only : {false, true}) {
    SCOPED_TRACE(read_only ? "read-only" : "full");
    if (read_only) {
      // The read-only case runs second, on the record the full case left; the filler goes first so
      // only the mount stops writes.
      fs::remove(root / "disk" / "filler");
      make_read_only();
    } else {
      write_file(path, stored);
      fill();
    }
    testing::internal::CaptureStderr();
    {
      shell::PageStore store(path.string());
      EXPECT_EQ(store.items(), (Items{{"glimra_appearance_v1", "yellow"}}));
      // The change takes effect in memory for this run though it cannot reach the disk.
      store.set_item("glimra_appearance_v1", "pink");
      EXPECT_EQ(store.items(), (Items{{"glimra_appearance_v1", "pink"}})) << "in force for this run";
      store.set_item("glimra_appearance_v1", "mint");
      // `check_room` returns true here, the folder having been found unable to take writes, and
      // prints nothing more.
      EXPECT_TRUE(store.check_room());
    }
    std::string said = testing::internal::GetCapturedStderr();
    // Two refused writes and a check still give one message.
    EXPECT_EQ(lines_of(said), 1) << said;
    EXPECT_THAT(said, HasSubstr("is full or read-only; the stored settings are used, changes made now are not kept"));
    // The record on disk stays as written before the disk was filled or made read-only.
    EXPECT_EQ(read_file(path), stored);
    EXPECT_EQ(files_in(path.parent_path()), std::vector<fs::path>{path}) << "no temporary file is left";
  }
}

TEST_F(SmallStoreDisk, AFolderThatFillsUpWhileInUseIsSaidOnce) {
  shell::PageStore store(path.string());
  store.set_item("glimra_appearance_v1", "yellow");
  testing::internal::CaptureStderr();
  // Before the disk fills there is room, so `check_room` returns false and prints nothing.
  EXPECT_FALSE(store.check_room());
  fill();
  // Once the disk is full the check finds it and prints the single message; the write after it
  // adds no second line.
  EXPECT_TRUE(store.check_room());
  store.set_item("glimra_appearance_v1", "pink");
  EXPECT_TRUE(store.check_room());
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(lines_of(said), 1) << said;
  EXPECT_THAT(said, HasSubstr("is full or read-only; changes made now are not kept"));
  // The last value that reached the disk is "yellow"; "pink" was set only after the disk filled.
  EXPECT_EQ(shell::PageStore(path.string()).items(), (Items{{"glimra_appearance_v1", "yellow"}}));
}

TEST_F(SmallStoreDisk, ADamagedFileThatCannotBeSetAsideIsNotWrittenOver) {
  // The file is damaged and the disk cannot take writes, so the file can neither be moved aside
  // nor replaced.
  write_file(path, "not a record");
  make_read_only();
  testing::internal::CaptureStderr();
  shell::PageStore store(path.string());
  store.set_item("glimra_appearance_v1", "pink");
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(lines_of(said), 1) << said;
  EXPECT_THAT(said, HasSubstr("cannot be read"));
  // The damaged file stays exactly as it was after the write.
  EXPECT_EQ(read_file(path), "not a record");
}

}  // namespace
