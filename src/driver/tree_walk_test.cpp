#include "driver/tree_walk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "testing/temp_folder.h"

namespace recase {
namespace {

using testing_support::TempFolder;

const char* kindName(EntryKind kind) {
  switch (kind) {
    case EntryKind::Missing:
      return "missing";
    case EntryKind::Regular:
      return "file";
    case EntryKind::Directory:
      return "dir";
    case EntryKind::Symlink:
      return "link";
    case EntryKind::Other:
      return "other";
  }
  return "?";
}

// The files as "path kind", the folder's own path left out, with " named" for an argument,
// " stdin" for "-" and " error=N" for a path that could not be taken.
std::vector<std::string> described(const std::vector<TreeFile>& files, const std::string& dir) {
  std::vector<std::string> lines;
  for (const TreeFile& file : files) {
    std::string path = file.path;
    if (path.starts_with(dir + "/")) path = path.substr(dir.size() + 1);
    std::string line = path + " " + kindName(file.kind);
    if (file.named) line += " named";
    if (file.standardInput) line += " stdin";
    if (file.error != 0) line += " error=" + std::to_string(file.error);
    lines.push_back(line);
  }
  return lines;
}

class TreeWalkTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* dir : {"d", "d/a", "d/a/deep", "d/.git", "d/.hidden", "other"})
      ASSERT_EQ(::mkdir(folder.path(dir).c_str(), 0755), 0) << dir;
    for (const char* file :
         {"d/b.pas", "d/a.pas", "d/a/z.pas", "d/a/deep/y.pp", "d/a/notes.txt", "d/.dot.pas",
          "d/.git/x.pas", "d/.hidden/w.pas", "d/A.PAS", "other/o.pas", "top.txt"})
      folder.write(file, "x");
    ASSERT_EQ(::symlink("b.pas", folder.path("d/link.pas").c_str()), 0);
    ASSERT_EQ(::symlink("../other", folder.path("d/linkdir").c_str()), 0);
    ASSERT_EQ(::symlink("d", folder.path("d-link").c_str()), 0);
    ASSERT_EQ(::mkfifo(folder.path("d/pipe.pas").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo(folder.path("d/pipe.txt").c_str(), 0644), 0);
  }

  std::vector<std::string> walk(const std::vector<std::string>& names,
                                const std::vector<std::string>& includes = {"*.pas", "*.pp"}) {
    std::vector<std::string> paths;
    for (const std::string& name : names)
      paths.push_back(name == "-" || name.empty() || name.front() == '/' ? name
                                                                         : folder.path(name));
    return described(collectFiles(paths, includes), folder.dir());
  }

  TempFolder folder{"tree-walk"};
};

using Lines = std::vector<std::string>;

TEST_F(TreeWalkTest, WalksSortedLeavingOutDotNamesLinksAndOtherNames) {
  // Sorted by path bytes: "A.PAS" before "a.pas", "a.pas" before "a/...". The FIFO that matches
  // comes along (the run refuses it); links, dot names and unmatched names do not.
  EXPECT_EQ(walk({"d"}), (Lines{"d/a.pas file", "d/a/deep/y.pp file", "d/a/z.pas file",
                                "d/b.pas file", "d/pipe.pas other"}))
      << "a pattern matches the name in its own letter case";
  EXPECT_EQ(walk({"d"}, {"*.PAS", "*.pas"}),
            (Lines{"d/A.PAS file", "d/a.pas file", "d/a/z.pas file", "d/b.pas file",
                   "d/pipe.pas other"}));
  EXPECT_EQ(walk({"d"}, {}), Lines{});
}

TEST_F(TreeWalkTest, NamedPathsAreTakenAsTheyAreInTheirOrder) {
  EXPECT_EQ(
      walk({"top.txt", "d/a", "-", "d/.dot.pas", "d/link.pas", "d/pipe.txt"}),
      (Lines{"top.txt file named", "d/a/deep/y.pp file", "d/a/z.pas file", "- other named stdin",
             "d/.dot.pas file named", "d/link.pas link named", "d/pipe.txt other named"}));
  // A directory reached through a link is walked; the files keep the name given.
  EXPECT_EQ(walk({"d-link/a"}), (Lines{"d-link/a/deep/y.pp file", "d-link/a/z.pas file"}));
  EXPECT_EQ(walk({"d/linkdir"}), (Lines{"d/linkdir/o.pas file"}));
  // Dot names are passed over below a directory named, not in the name itself.
  EXPECT_EQ(walk({"d/.hidden"}), (Lines{"d/.hidden/w.pas file"}));
}

TEST_F(TreeWalkTest, APathThatCannotBeTakenKeepsItsPlace) {
  EXPECT_EQ(
      walk({"d/a/z.pas", "missing.pas", "d/b.pas"}),
      (Lines{"d/a/z.pas file named", "missing.pas missing named error=" + std::to_string(ENOENT),
             "d/b.pas file named"}));
  if (::geteuid() == 0) GTEST_SKIP() << "root lists any directory";
  ASSERT_EQ(::chmod(folder.path("d/a/deep").c_str(), 0), 0);
  EXPECT_EQ(walk({"d/a"}),
            (Lines{"d/a/deep dir error=" + std::to_string(EACCES), "d/a/z.pas file"}));
  ASSERT_EQ(::chmod(folder.path("d/a/deep").c_str(), 0755), 0);
}

TEST_F(TreeWalkTest, AFileNamedTwiceIsTakenOnceWhereItComesFirst) {
  struct Case {
    std::vector<std::string> names;
    Lines files;
  };
  const std::vector<Case> cases = {
      {{"d/b.pas", "d/a/z.pas", "d/b.pas"}, {"d/b.pas file named", "d/a/z.pas file named"}},
      {{"d/a", "d/a/z.pas"}, {"d/a/deep/y.pp file", "d/a/z.pas file"}},
      {{"d/a/z.pas", "d/a"}, {"d/a/z.pas file named", "d/a/deep/y.pp file"}},
      // In other words: "//", "./", a linked directory.
      {{"d/a/z.pas", "d//a/z.pas", "d/./a/z.pas", "d-link/a/z.pas"}, {"d/a/z.pas file named"}},
      {{"d-link/a", "d/a"}, {"d-link/a/deep/y.pp file", "d-link/a/z.pas file"}},
      {{"d/linkdir", "other"}, {"d/linkdir/o.pas file"}},
      // A link named is a name of its own, as is each name of a hard link; "-" may come twice.
      {{"d/b.pas", "d/link.pas"}, {"d/b.pas file named", "d/link.pas link named"}},
      {{"-", "-"}, {"- other named stdin", "- other named stdin"}},
  };
  for (const Case& c : cases) {
    std::string names;
    for (const std::string& name : c.names) names += " " + name;
    EXPECT_EQ(walk(c.names), c.files) << names;
  }
  ASSERT_EQ(::link(folder.path("d/b.pas").c_str(), folder.path("d/hard.pas").c_str()), 0);
  EXPECT_EQ(walk({"d/b.pas", "d/hard.pas", "d/hard.pas"}),
            (Lines{"d/b.pas file named", "d/hard.pas file named"}));
}

}  // namespace
}  // namespace recase
