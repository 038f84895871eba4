/*
 * Runs readFileWhole on real files, a link, a directory, a FIFO and a device, first for what each
 * ReadRule follows or refuses, then for the reuse of a lent block. The fixture makes the files in
 * a temporary folder, built anew for each test.
 */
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
  // Bound to what folder_ returns, so folder_ must stay declared before it: members are
  // initialised in declaration order.
  const std::string& dir_ = folder_.dir();
};

TEST_F(ReadFileTest, ReadsOnlyRegularFilesWhenAskedTo) {
  write("a.pas", "x");
  // The link's target is relative, so it is looked up in the link's own directory, whatever the
  // current one is.
  fs::create_symlink("a.pas", dir_ + "/link.pas");
  fs::create_directory(dir_ + "/sub");
  // Nothing ever opens this FIFO for writing, so a blocking open of it would hang the test, not
  // fail it.
  ASSERT_EQ(::mkfifo((dir_ + "/fifo").c_str(), 0644), 0);
  EXPECT_EQ(readFileWhole(dir_ + "/link.pas", ReadRule::RegularName).kind, EntryKind::Symlink);
  EXPECT_TRUE(readFileWhole(dir_ + "/link.pas", ReadRule::RegularName).bytes.empty());
  EXPECT_EQ(readFileWhole(dir_ + "/link.pas", ReadRule::AnyFile).size, 1u);    // followed
  const ReadFile fifo = readFileWhole(dir_ + "/fifo", ReadRule::RegularName);  // not waited on
  EXPECT_EQ(fifo.kind, EntryKind::Other);
  // A refusal is no error: a caller that looks at `error` alone would take the FIFO for an empty
  // file.
  EXPECT_EQ(fifo.error, 0);
  EXPECT_EQ(readFileWhole(dir_ + "/link.pas", ReadRule::RegularFile).size, 1u);  // followed
  EXPECT_EQ(readFileWhole(dir_ + "/fifo", ReadRule::RegularFile).kind, EntryKind::Other);
  // /dev/zero has no end, so reading it to its end would never return.
  EXPECT_EQ(readFileWhole("/dev/zero", ReadRule::RegularFile).kind, EntryKind::Other);
  EXPECT_TRUE(readFileWhole("/dev/zero", ReadRule::RegularFile).bytes.empty());
  EXPECT_EQ(readFileWhole(dir_ + "/sub", ReadRule::AnyFile).error, EISDIR);
  EXPECT_EQ(readFileWhole(dir_ + "/none", ReadRule::AnyFile).error, ENOENT);
}

// A block taken again from an earlier read holds that read's bytes: none of them may show
// through, past the new file's end, in its slack, or in a file that outgrows the block.
TEST_F(ReadFileTest, ABlockTakenAgainHoldsOnlyTheNewFile) {
  const std::string large(100000, 'x');
  const std::string larger(300000, 'y');
  write("large.pas", large);
  write("small.pas", "BEGIN\n");
  write("larger.pas", larger);
  ReadFile earlier = readFileWhole(dir_ + "/large.pas", ReadRule::RegularFile);
  ASSERT_EQ(earlier.size, large.size());
  // Moving a vector hands over its buffer, so this address still identifies the block after `lend`
  // gives it away.
  const char* block = earlier.bytes.data();
  std::vector<std::size_t> asked;
  // Each call empties `earlier.bytes`, so it has to be filled again before the next lending.
  auto lend = [&](std::size_t size) {
    asked.push_back(size);
    return std::move(earlier.bytes);
  };
  ReadFile small =
      readFileWhole(dir_ + "/small.pas", ReadRule::RegularFile, std::string::npos, {}, lend);
  EXPECT_EQ(small.bytes.data(), block);  // taken again, not fresh
  EXPECT_EQ(std::string(small.bytes.data(), small.size), "BEGIN\n");
  ASSERT_EQ(small.bytes.size(), small.size + kReadSlack);
  // "BEGIN\n" takes indexes 0 to 5 and the 64 slack bytes 6 to 69, where the block held 'x'
  // before.
  EXPECT_TRUE(
      std::all_of(small.bytes.begin() + 6, small.bytes.end(), [](char c) { return c == 0; }));
  earlier.bytes = std::move(small.bytes);
  const ReadFile grown =
      readFileWhole(dir_ + "/larger.pas", ReadRule::RegularFile, std::string::npos, {}, lend);
  EXPECT_EQ(std::string(grown.bytes.data(), grown.size), larger);
  EXPECT_EQ(grown.bytes.size(), larger.size() + kReadSlack);
  // The slack is not in the size asked for: 6, not 70.
  EXPECT_EQ(asked, (std::vector<std::size_t>{6, larger.size()}));  // the sizes, once opened
  asked.clear();
  EXPECT_EQ(
      readFileWhole(dir_ + "/none.pas", ReadRule::RegularFile, std::string::npos, {}, lend).error,
      ENOENT);
  EXPECT_TRUE(asked.empty());  // nothing to read, no block asked for
}

}  // namespace
}  // namespace recase
