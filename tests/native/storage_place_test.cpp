// The pages' storage on a full or read-only file system of the test's own.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell/storage_place.h"

namespace fs = std::filesystem;

namespace {

std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// A 4 MiB tmpfs with a stored record in its web data folder, and a roomy scratch folder beside it.
struct SmallDisk : ::testing::Test {
  void SetUp() override {
    root = fs::temp_directory_path() / ("glimra-small-disk-" + std::to_string(getpid()));
    fs::create_directories(root / "disk");
    if (mount("tmpfs", (root / "disk").c_str(), "tmpfs", 0, "size=4m") != 0) {
      GTEST_SKIP() << "no file system of our own can be mounted here (needs root)";
    }
    mounted = true;
    webdata = root / "disk" / "webdata";
    write(webdata / "localstorage" / "glimra_app_0.localstorage", stored);
  }
  void TearDown() override {
    if (mounted) umount2((root / "disk").c_str(), MNT_DETACH);
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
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

TEST_F(SmallDisk, AFolderWithRoomIsUsedAsIs) {
  auto place = shell::choose_storage_place(webdata.string(), (root / "scratch").string());
  EXPECT_EQ(place.directory, webdata.string());
  EXPECT_FALSE(place.notice);
}

TEST_F(SmallDisk, AFullOrReadOnlyFolderIsReadFromACopyAndKeptAsItWas) {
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
    fs::path copy = fs::path(place.directory) / "localstorage" / "glimra_app_0.localstorage";
    EXPECT_EQ(read(copy), stored);
    // The engine writes to its copy only.
    write(copy, "changed");
    EXPECT_EQ(read(webdata / "localstorage" / "glimra_app_0.localstorage"), stored);
  }
}

TEST_F(SmallDisk, WithNoRoomAnywhereTheDefaultsAreUsedInMemory) {
  fill();
  auto place = shell::choose_storage_place(webdata.string(), (root / "disk" / "scratch").string());
  EXPECT_TRUE(place.directory.empty());
  ASSERT_TRUE(place.notice);
  EXPECT_NE(place.notice->find("starting on the default settings"), std::string::npos);
  EXPECT_EQ(read(webdata / "localstorage" / "glimra_app_0.localstorage"), stored);
}

TEST_F(SmallDisk, TheCopiesOfEarlierRunsAreRemoved) {
  fill();
  auto first = shell::choose_storage_place(webdata.string(), (root / "scratch").string());
  auto second = shell::choose_storage_place(webdata.string(), (root / "scratch").string());
  EXPECT_NE(first.directory, second.directory);
  EXPECT_FALSE(fs::exists(first.directory));
  EXPECT_TRUE(fs::exists(second.directory));
}

}  // namespace
