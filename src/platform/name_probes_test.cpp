/*
 * Checks the name probes against real entries: each test builds files, directories or links in the
 * fixture's temporary folder, then compares a probe's answer with the expected one. Most cases sit
 * in tables of full paths, and a failing row prints its name while the remaining rows still run.
 * The entries must be made before the probes are asked, since the answers come from the file
 * system at that moment.
 */
#include "platform/name_probes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/temp_folder.h"

namespace recase {
namespace {

namespace fs = std::filesystem;

class NameProbesTest : public testing::Test {
 protected:
  std::string path(const std::string& name) const { return folder_.path(name); }
  std::string write(const std::string& name, const std::string& bytes) const {
    return folder_.write(name, bytes);
  }
  std::string read(const std::string& name) const { return folder_.read(name); }

  testing_support::TempFolder folder_{"recase-nameprobestest"};
  // Initialized from folder_, so it must stay declared after it: members are initialized in
  // declaration order.
  std::string dir_ = folder_.dir();
};

TEST_F(NameProbesTest, OpensForReading) {
  fs::create_directory(path("sub"));
  write("file.txt", "x");
  write("empty.txt", "");
  fs::create_symlink(path("file.txt"), path("link"));
  fs::create_symlink(path("missing.txt"), path("dangling"));
  struct Case {
    std::string name;
    bool exists;
  };
  // The two "sub" rows rest on the probe's fstat check, because a read-only open of a directory
  // succeeds. The dangling link fails in the open itself, which follows it to the missing target.
  const std::vector<Case> cases = {
      {"", false},
      {path("file.txt"), true},
      {path("empty.txt"), true},
      {path("link"), true},
      {path("missing.txt"), false},
      {path("dangling"), false},
      {path("nodir/file.txt"), false},
      {path("file.txt/x"), false},
      {path("sub"), false},
      {path("sub/"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(opensForReading(c.name), c.exists) << "'" << c.name << "'";
}

// nameExists is false only where nothing has the name: what is there but cannot be read (a
// directory, a file without read access, a link loop) is there.
TEST_F(NameProbesTest, NameExists) {
  fs::create_directory(path("sub"));
  write("file.txt", "x");
  write("locked.txt", "x");
  fs::permissions(path("locked.txt"), fs::perms::none);
  fs::create_symlink(path("missing.txt"), path("dangling"));
  // A link to itself makes stat fail with ELOOP, which is neither ENOENT nor ENOTDIR, so the name
  // counts as there.
  fs::create_symlink(path("loop"), path("loop"));
  struct Case {
    std::string name;
    bool exists;
  };
  const std::vector<Case> cases = {
      {"", false},
      {path("file.txt"), true},
      {path("locked.txt"), true},
      {path("sub"), true},
      {path("loop"), true},
      {path("missing.txt"), false},
      {path("dangling"), false},
      {path("nodir/file.txt"), false},
      {path("file.txt/x"), false},
      {path("file.txt") + std::string(1, '\0'), false},  // a NUL byte: the name of no file
  };
  for (const Case& c : cases) EXPECT_EQ(nameExists(c.name), c.exists) << "'" << c.name << "'";
}

TEST_F(NameProbesTest, OpensForReadingIsFalseForAFileThatCannotBeRead) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads a file without read access";
  const std::string name = write("locked.txt", "x");
  // Asserted, because a file left readable would make the expectation below fail for an unrelated
  // reason.
  ASSERT_EQ(::chmod(name.c_str(), 0), 0);
  EXPECT_FALSE(opensForReading(name));
}

TEST_F(NameProbesTest, SameRegularFile) {
  write("a.txt", "same");
  write("b.txt", "same");
  fs::create_hard_link(path("a.txt"), path("hard.txt"));
  fs::create_symlink(path("a.txt"), path("soft.txt"));
  // Serves two rows: the path that goes through "sub/.." and back to a.txt, and the directory
  // compared with itself, whose device and inode match but which is not regular.
  fs::create_directory(path("sub"));
  struct Case {
    std::string input, output;
    bool same;
  };
  const std::vector<Case> cases = {
      {path("a.txt"), path("a.txt"), true},
      {path("a.txt"), dir_ + "/./sub/../a.txt", true},
      {path("a.txt"), path("hard.txt"), true},
      {path("soft.txt"), path("a.txt"), true},
      {path("a.txt"), path("soft.txt"), true},
      {path("a.txt"), path("b.txt"), false},    // same bytes, another file
      {path("a.txt"), path("new.txt"), false},  // the output is not there yet
      {path("missing.txt"), path("a.txt"), false},
      {path("sub"), path("sub"), false},  // not a regular file
  };
  for (const Case& c : cases)
    EXPECT_EQ(sameRegularFile(c.input, c.output), c.same) << c.input << " -> " << c.output;
}

}  // namespace
}  // namespace recase
