#include "platform/read_file.h"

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

class ReadFileTest : public testing::Test {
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

  const testing_support::TempFolder folder_{"recase-readfile"};
  const std::string& dir_ = folder_.dir();
};

TEST_F(ReadFileTest, ReadsOnlyRegularFilesWhenAskedTo) {
  write("a.pas", "x");
  fs::create_symlink("a.pas", dir_ + "/link.pas");
  fs::create_directory(dir_ + "/sub");
  ASSERT_EQ(::mkfifo((dir_ + "/fifo").c_str(), 0644), 0);
  EXPECT_EQ(readFileWhole(dir_ + "/link.pas", ReadRule::RegularName).kind, EntryKind::Symlink);
  EXPECT_TRUE(readFileWhole(dir_ + "/link.pas", ReadRule::RegularName).bytes.empty());
  EXPECT_EQ(readFileWhole(dir_ + "/link.pas", ReadRule::AnyFile).size, 1u);    // followed
  const ReadFile fifo = readFileWhole(dir_ + "/fifo", ReadRule::RegularName);  // not waited on
  EXPECT_EQ(fifo.kind, EntryKind::Other);
  EXPECT_EQ(fifo.error, 0);
  EXPECT_EQ(readFileWhole(dir_ + "/link.pas", ReadRule::RegularFile).size, 1u);  // followed
  EXPECT_EQ(readFileWhole(dir_ + "/fifo", ReadRule::RegularFile).kind, EntryKind::Other);
  EXPECT_EQ(readFileWhole("/dev/zero", ReadRule::RegularFile).kind, EntryKind::Other);
  EXPECT_TRUE(readFileWhole("/dev/zero", ReadRule::RegularFile).bytes.empty());
  EXPECT_EQ(readFileWhole(dir_ + "/sub", ReadRule::AnyFile).error, EISDIR);
  EXPECT_EQ(readFileWhole(dir_ + "/none", ReadRule::AnyFile).error, ENOENT);
}

}  // namespace
}  // namespace recase
