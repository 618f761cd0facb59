// The pages' storage on a full or read-only file system of the test's own.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "shell/storage_place.h"
#include "native/file_text.h"

namespace fs = std::filesystem;

namespace {

using glimra::testing::read_file;
using glimra::testing::write_file;

// A 4 MiB tmpfs with a stored record in its web data folder, and a roomy scratch folder beside it.
struct SmallDisk : ::testing::Test {
  // The folder name carries the process id, so two runs at the same time do not share a disk.
  // Mounting tmpfs needs root, so without it the test is skipped.
  void SetUp() override {
    root = fs::temp_directory_path() / ("glimra-small-disk-" + std::to_string(getpid()));
    fs::create_directories(root / "disk");
    if (mount("tmpfs", (root / "disk").c_str(), "tmpfs", 0, "size=4m") != 0) {
      GTEST_SKIP() << "no file system of our own can be mounted here (needs root)";
    }
    // TearDown unmounts only when this flag is set.
    mounted = true;
    webdata = root / "disk" / "webdata";
    // This is the record each test later expects to find unchanged in the original or in its copy.
    write_file(webdata / "localstorage" / "glimra_app_0.localstorage", stored);
  }
  void TearDown() override {
    // A detached unmount goes through even if something still holds a file on the disk. Removal
    // errors are ignored so that cleanup never fails a test.
    if (mounted) umount2((root / "disk").c_str(), MNT_DETACH);
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  // Writes 4096-byte zero blocks until a write or flush fails, which is when the 4 MiB disk is
  // full. The flush matters: without it, writes could succeed into the stream's buffer and the
  // loop would not notice the disk has no room.
  void fill() {
    std::ofstream filler(root / "disk" / "filler", std::ios::binary);
    std::string block(4096, '\0');
    while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush()) {
    }
  }

  fs::path root;
  fs::path webdata;
  bool mounted = false;
  const std::string stored = "stored record: scale 1.4, bodyColor #ffd580";
};

// With room on the disk, the data folder is used directly and nothing is reported.
TEST_F(SmallDisk, AFolderWithRoomIsUsedAsIs) {
  auto place = shell::choose_storage_place(webdata.string(), (root / "scratch").string());
  EXPECT_EQ(place.directory, webdata.string());
  EXPECT_FALSE(place.notice);
}

TEST_F(SmallDisk, AFullOrReadOnlyFolderIsReadFromACopyAndKeptAsItWas) {
  // Both states run in one fixture, so the read-only pass works on a disk the full pass has
  // already filled. The scratch folder lies outside the small disk and has room for the copy.
  for (const char* how : {"full", "read-only"}) {
    SCOPED_TRACE(how);
    if (std::string(how) == "full") {
      fill();
    } else {
      ASSERT_EQ(mount(nullptr, (root / "disk").c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    }
    auto place = shell::choose_storage_place(webdata.string(), (root / "scratch").string());
    ASSERT_NE(place.directory, webdata.string());
    ASSERT_FALSE(place.directory.empty());
    ASSERT_TRUE(place.notice);
    EXPECT_EQ(*place.notice, "the data folder " + webdata.string() +
                                 " is full or read-only; the stored settings are used, changes made now are not kept");
    // The copy keeps the data folder's layout, so the record sits under the same relative path.
    fs::path copy = fs::path(place.directory) / "localstorage" / "glimra_app_0.localstorage";
    EXPECT_EQ(read_file(copy), stored);
    // The engine writes to its copy only.
    write_file(copy, "changed");
    EXPECT_EQ(read_file(webdata / "localstorage" / "glimra_app_0.localstorage"), stored);
  }
}

TEST_F(SmallDisk, WithNoRoomAnywhereTheDefaultsAreUsedInMemory) {
  fill();
  // Here the scratch folder is on the filled disk too. No copy can be made, so the directory is
  // empty and the notice says the defaults are used, with the original left as it was.
  auto place = shell::choose_storage_place(webdata.string(), (root / "disk" / "scratch").string());
  EXPECT_TRUE(place.directory.empty());
  ASSERT_TRUE(place.notice);
  EXPECT_NE(place.notice->find("starting on the default settings"), std::string::npos);
  EXPECT_EQ(read_file(webdata / "localstorage" / "glimra_app_0.localstorage"), stored);
}

TEST_F(SmallDisk, AFolderThatFillsUpWhileInUseIsSaid) {
  // Nothing is reported while the disk has room. Once it is filled, the loss is reported without
  // the "stored settings are used" clause.
  EXPECT_FALSE(shell::storage_loss(webdata.string()));
  fill();
  auto loss = shell::storage_loss(webdata.string());
  ASSERT_TRUE(loss);
  EXPECT_EQ(*loss, "the data folder " + webdata.string() + " is full or read-only; changes made now are not kept");
}

TEST_F(SmallDisk, OnlyCopiesNoRunHoldsAreRemoved) {
  fill();
  // Two places chosen while both are held get different folders.
  auto first = shell::choose_storage_place(webdata.string(), (root / "scratch").string());
  auto second = shell::choose_storage_place(webdata.string(), (root / "scratch").string());
  ASSERT_NE(first.directory, second.directory);
  // A second instance beside a live first one leaves the first one's copy alone.
  EXPECT_TRUE(fs::exists(first.directory));
  std::string earlier = first.directory;
  // Resetting the first place drops its hold. The next choice removes that copy but keeps the copy
  // still held by second, and its own.
  first = {};
  auto third = shell::choose_storage_place(webdata.string(), (root / "scratch").string());
  EXPECT_FALSE(fs::exists(earlier));
  EXPECT_TRUE(fs::exists(second.directory));
  EXPECT_TRUE(fs::exists(third.directory));
}

// The engine's folder as a user who is not root finds it; each row is one way it cannot take writes.
struct Unwritable {
  // A label for the trace.
  const char* state;
  // Takes away one way for the user nobody to write, after every path has been given to that user.
  std::function<void(const fs::path& webdata)> make;
  // Whether the copy must hold the stored record.
  bool stored_read;
  // The text the notice must contain.
  const char* said;
};

constexpr uid_t kNobody = 65534;

// chown gives the path to the same id as both user and group, and fails the test if that is
// refused.
void own(const fs::path& path, uid_t user) {
  ASSERT_EQ(chown(path.c_str(), user, user), 0) << path;
}

// choose_storage_place as the user `nobody`, in a child: "directory\nnotice".
std::string choose_as_nobody(const fs::path& webdata, const fs::path& scratch) {
  int out[2];
  if (pipe(out) != 0) return "";
  pid_t child = fork();
  // The child switches to nobody, chooses, and writes "directory\nnotice" to the pipe. A missing
  // notice is written as an empty line tail.
  if (child == 0) {
    close(out[0]);
    // The group must be changed first, because once the user id is no longer root the process may
    // not change its group. _exit ends the child without running the parent's exit handlers, with
    // 2 for a failed switch and 3 for a short write.
    if (setresgid(kNobody, kNobody, kNobody) != 0 || setresuid(kNobody, kNobody, kNobody) != 0) _exit(2);
    auto place = shell::choose_storage_place(webdata.string(), scratch.string());
    std::string text = place.directory + "\n" + place.notice.value_or("");
    ssize_t written = ::write(out[1], text.data(), text.size());
    _exit(written == ssize_t(text.size()) ? 0 : 3);
  }
  // The parent closes its write end, so that the read loop sees end of file once the child has
  // exited.
  close(out[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
  close(out[0]);
  int status = 0;
  // Reaps the child.
  waitpid(child, &status, 0);
  return text;
}

TEST(UnwritableStorage, EachStateIsSaidOnceAndWhatCanBeReadIsRead) {
  // Acting as another user needs root, so the test is skipped otherwise.
  if (getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const std::string stored = "stored record: bodyColor #ffd580";
  const std::string database = "glimra_app_0.localstorage";
  const Unwritable rows[] = {
      {"the storage folder owned by another user",
       [](const fs::path& w) { own(w / "localstorage", 0); }, true,
       " is full or read-only; the stored settings are used, changes made now are not kept"},
      {"the database read-only",
       [&](const fs::path& w) { fs::permissions(w / "localstorage" / database, fs::perms(0444)); }, true,
       " is full or read-only; the stored settings are used, changes made now are not kept"},
      {"the engine's folder readable only, with salt files only its owner reads",
       [](const fs::path& w) {
         write_file(w / "deviceidhashsalts" / "1" / "salt", "secret");
         fs::permissions(w / "deviceidhashsalts" / "1" / "salt", fs::perms(0600));
         for (const fs::path& p : {w / "deviceidhashsalts" / "1" / "salt", w / "deviceidhashsalts" / "1",
                                   w / "deviceidhashsalts", w / "localstorage" / "glimra_app_0.localstorage",
                                   w / "localstorage", w}) {
           own(p, 0);
         }
       },
       true, " is full or read-only; the stored settings are used, changes made now are not kept"},
      {"the database path a folder",
       [&](const fs::path& w) {
         // A folder in the database's place leaves nothing to read, so no record is expected in
         // the copy.
         fs::remove(w / "localstorage" / database);
         fs::create_directory(w / "localstorage" / database);
         own(w / "localstorage" / database, kNobody);
       },
       false, " cannot be read; starting on the default settings, changes made now are not kept"},
      {"the database readable by another user only",
       [&](const fs::path& w) {
         // A root-owned file with mode 0600 cannot be read by nobody.
         own(w / "localstorage" / database, 0);
         fs::permissions(w / "localstorage" / database, fs::perms(0600));
       },
       false, " cannot be read; starting on the default settings, changes made now are not kept"},
  };
  for (const Unwritable& row : rows) {
    SCOPED_TRACE(row.state);
    // Every row uses the same root, which is removed at the end of the row, so each row starts
    // from a fresh folder.
    fs::path root = fs::temp_directory_path() / ("glimra-unwritable-" + std::to_string(getpid()));
    fs::path webdata = root / "webdata";
    write_file(webdata / "localstorage" / database, stored);
    // Everything is handed to nobody first, so that only the row's own change keeps nobody from
    // writing.
    for (const fs::path& p : {root, webdata, webdata / "localstorage", webdata / "localstorage" / database}) {
      own(p, kNobody);
    }
    row.make(webdata);

    std::string answer = choose_as_nobody(webdata, root / "scratch");
    // The answer is split at its first newline: the directory comes before it and the notice after
    // it.
    std::string directory = answer.substr(0, answer.find('\n'));
    std::string notice = answer.substr(answer.find('\n') + 1);
    EXPECT_NE(notice.find(row.said), std::string::npos) << notice;
    ASSERT_FALSE(directory.empty());
    // In every row a copy somewhere other than the data folder is expected.
    EXPECT_NE(directory, webdata.string());
    fs::path copy = fs::path(directory) / "localstorage" / database;
    if (row.stored_read) {
      EXPECT_EQ(read_file(copy), stored);
    } else {
      // When the database cannot be read, the copy has no regular file at its path.
      EXPECT_FALSE(fs::is_regular_file(copy));
    }
    EXPECT_FALSE(fs::exists(fs::path(directory) / "deviceidhashsalts"));
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
}

}  // namespace
