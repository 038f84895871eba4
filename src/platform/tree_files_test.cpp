#include "platform/tree_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/temp_folder.h"

namespace recase {
namespace {

namespace fs = std::filesystem;

class TreeFilesTest : public testing::Test {
 protected:
  std::string write(const std::string& name, const std::string& bytes) const {
    return folder_.write(name, bytes);
  }
  std::string read(const std::string& path) const {
    std::ostringstream bytes;
    bytes << std::ifstream(path, std::ios::binary).rdbuf();
    return bytes.str();
  }
  std::vector<std::string> names() const { return folder_.names(); }

  const testing_support::TempFolder folder_{"recase-treefiles"};
  const std::string& dir_ = folder_.dir();
};

TEST_F(TreeFilesTest, ListsEntriesWithTheirKinds) {
  write("a.pas", "x");
  fs::create_symlink("a.pas", dir_ + "/link.pas");
  fs::create_directory(dir_ + "/sub");
  ASSERT_EQ(::mkfifo((dir_ + "/fifo").c_str(), 0644), 0);
  std::vector<DirectoryEntry> entries;
  ASSERT_EQ(listDirectory(dir_, entries), 0);
  std::sort(entries.begin(), entries.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].kind, EntryKind::Regular);    // a.pas
  EXPECT_EQ(entries[1].kind, EntryKind::Other);      // fifo
  EXPECT_EQ(entries[2].kind, EntryKind::Symlink);    // link.pas
  EXPECT_EQ(entries[3].kind, EntryKind::Directory);  // sub
  EXPECT_EQ(listDirectory(dir_ + "/none", entries), ENOENT);
}

// Below the part of a path that the user named, no link is followed: a directory there swapped
// for a link while a run goes on leads nowhere else. The named part is taken as it is named.
TEST_F(TreeFilesTest, ListsBelowTheNamedPartWithoutFollowingLinks) {
  fs::create_directories(dir_ + "/d/real");
  write("d/real/x.pas", "x");
  fs::create_directory_symlink("real", dir_ + "/d/link");
  fs::create_directory_symlink("d", dir_ + "/named");
  const std::size_t named = (dir_ + "/named").size();
  std::vector<DirectoryEntry> entries;
  EXPECT_EQ(listDirectory(dir_ + "/named/link", entries, named), ELOOP);
  EXPECT_EQ(listDirectory(dir_ + "/named/link/", entries, named), ELOOP);
  EXPECT_TRUE(entries.empty());
  EXPECT_EQ(listDirectory(dir_ + "/named/real", entries, named), 0);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "x.pas");
  entries.clear();
  EXPECT_EQ(listDirectory(dir_ + "/named/link", entries), 0);  // named whole
  EXPECT_EQ(entries.size(), 1u);
  const int fd = openDirectoryBelow(dir_ + "/named/real/", named, O_PATH);
  EXPECT_GE(fd, 0);
  if (fd >= 0) ::close(fd);
  EXPECT_EQ(openDirectoryBelow(dir_ + "/named/link/", named, O_PATH), -1);
  EXPECT_EQ(errno, ELOOP);
  // A directory listed is held for what lies in it, which is then opened there by its name.
  SharedDirectory held;
  entries.clear();
  ASSERT_EQ(listDirectory(dir_ + "/named", entries, std::string::npos, &held), 0);
  ASSERT_GE(held.get(), 0);
  entries.clear();
  EXPECT_EQ(listSubdirectory(held, "link", entries), ELOOP);
  EXPECT_TRUE(entries.empty());
  SharedDirectory real;
  ASSERT_EQ(listSubdirectory(held, "real", entries, &real), 0);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "x.pas");
  EXPECT_GE(real.get(), 0);
}

}  // namespace
}  // namespace recase
