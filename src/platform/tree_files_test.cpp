/*
 * Checks reading, replacing and listing on real files in a temporary directory that is made before
 * a test and removed after it. The replacement tests take a ReadFile first and hand it to
 * replaceFile, which holds it against the file on disk; the result is then looked at through plain
 * streams, stat and a listing, not through the code under test. The last test covers what is read
 * or refused by kind of entry.
 */
#include "platform/tree_files.h"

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

namespace recase {
namespace {

namespace fs = std::filesystem;

class TreeFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X in place, so the pattern has to be a writable string and holds
    // the real directory name afterwards.
    std::string pattern = (fs::temp_directory_path() / "recase-treefiles-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string write(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
    return dir_ + "/" + name;
  }
  std::string read(const std::string& path) const {
    std::ostringstream bytes;
    bytes << std::ifstream(path, std::ios::binary).rdbuf();
    return bytes.str();
  }
  // Sorted, since a directory iterator gives no fixed order; a new file left behind by a
  // replacement would show up as an extra name.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_))
      found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  }

  std::string dir_;
};

// Passed as keepGoing, it says no at the first question.
bool never() { return false; }

TEST_F(TreeFilesTest, ReplacesByRenameKeepingTheMode) {
  const std::string path = write("a.pas", "END\n");
  // The execute bits make this a mode that a newly created file would not get by default, so
  // finding it afterwards shows that it was carried over.
  ASSERT_EQ(::chmod(path.c_str(), 0751), 0);
  const ReadFile old = readFileWhole(path, true);
  ASSERT_EQ(old.error, 0);
  EXPECT_EQ(std::string(old.bytes.data(), old.size), "END\n");
  EXPECT_EQ(old.bytes.size(), old.size + kReadSlack);
  EXPECT_EQ(replaceFile(path, old, "end\n", nullptr), 0);
  EXPECT_EQ(read(path), "end\n");
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0751u);
  // The old file still exists while the new one is written, so the two cannot share an inode
  // number; a rewrite in place would keep the number.
  EXPECT_NE(info.st_ino, old.inode);
  EXPECT_EQ(names(), std::vector<std::string>{"a.pas"});
}

TEST_F(TreeFilesTest, LeavesTheFileAndNoNewOneWhenStoppedOrChanged) {
  const std::string path = write("a.pas", "END\n");
  const ReadFile old = readFileWhole(path, true);
  EXPECT_EQ(replaceFile(path, old, "end\n", never), ECANCELED);
  EXPECT_EQ(read(path), "END\n");
  // Another program saved the file after it was read: its text must not be lost.
  ReadFile stale = old;
  // One second in nanoseconds: putting the record back makes it disagree with the disk just as a
  // later save would, without waiting for the clock to move.
  stale.modifiedNs -= 1000000000;
  EXPECT_EQ(replaceFile(path, stale, "end\n", nullptr), ESTALE);
  EXPECT_EQ(read(path), "END\n");
  EXPECT_EQ(names(), std::vector<std::string>{"a.pas"});
  // A directory that does not exist: nothing to create the new file in.
  EXPECT_EQ(replaceFile(dir_ + "/no/a.pas", old, "end\n", nullptr), ENOENT);
}

TEST_F(TreeFilesTest, ReadsOnlyRegularFilesWhenAskedTo) {
  write("a.pas", "x");
  // The target is relative to the directory of the link, so it leads to the a.pas beside it.
  fs::create_symlink("a.pas", dir_ + "/link.pas");
  fs::create_directory(dir_ + "/sub");
  // Nobody opens this FIFO for writing, so a plain blocking open for reading would hang the test.
  ASSERT_EQ(::mkfifo((dir_ + "/fifo").c_str(), 0644), 0);
  EXPECT_EQ(readFileWhole(dir_ + "/link.pas", true).kind, EntryKind::Symlink);
  EXPECT_TRUE(readFileWhole(dir_ + "/link.pas", true).bytes.empty());
  EXPECT_EQ(readFileWhole(dir_ + "/link.pas", false).size, 1u);  // followed
  const ReadFile fifo = readFileWhole(dir_ + "/fifo", true);     // not waited on
  EXPECT_EQ(fifo.kind, EntryKind::Other);
  EXPECT_EQ(fifo.error, 0);
  EXPECT_EQ(readFileWhole(dir_ + "/sub", false).error, EISDIR);
  EXPECT_EQ(readFileWhole(dir_ + "/none", false).error, ENOENT);

  std::vector<DirectoryEntry> entries;
  ASSERT_EQ(listDirectory(dir_, entries), 0);
  std::sort(entries.begin(), entries.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  // Four names were made above, so "." and ".." must have been left out; sorting fixes which index
  // is which.
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].kind, EntryKind::Regular);    // a.pas
  EXPECT_EQ(entries[1].kind, EntryKind::Other);      // fifo
  EXPECT_EQ(entries[2].kind, EntryKind::Symlink);    // link.pas
  EXPECT_EQ(entries[3].kind, EntryKind::Directory);  // sub
  EXPECT_EQ(listDirectory(dir_ + "/none", entries), ENOENT);
}

}  // namespace
}  // namespace recase
