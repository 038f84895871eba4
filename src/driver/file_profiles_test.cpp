/*
 * Builds a small directory tree on disk and asks FileProfiles about it, so that real project
 * files, a .git directory and a .gitignore decide the answers. One test follows the search for the
 * governing project file and its first error. The other asks the same questions with and without
 * the walk's listings, which must not change an answer.
 */
#include "driver/file_profiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "testing/temp_folder.h"
#include "text/path.h"

namespace recase {
namespace {

using testing_support::TempFolder;

class FileProfilesTest : public testing::Test {
 protected:
  void SetUp() override {
    // Parents come before their children, since mkdir makes one level at a time.
    for (const char* dir : {"prog", "top", "top/other", "top/repo", "top/repo/.git", "top/repo/a",
                            "top/repo/a/b", "top/repo/p", "top/bad"})
      ASSERT_EQ(::mkdir(folder.path(dir).c_str(), 0755), 0) << dir;
    folder.write("top/.recase", "-D\n--exclude=other/*.pas\n");
    // The later pattern takes keep.log back from the first one.
    folder.write("top/repo/.gitignore", "*.log\n!keep.log\n");
    folder.write("top/repo/p/.recase", "-J\n");
    folder.write("top/bad/.recase", "-Wstolen\n");
    location = splitPath(folder.path("prog/recase"));
  }

  TempFolder folder{"file-profiles"};
  // FileProfiles keeps references to this and to `run`, so both must outlive it.
  ProgramLocation location;
  RunSettings run;  // no project file of the current directory, no command-line options
};

TEST_F(FileProfilesTest, TheNearestProjectFileAboveUpToTheRepositorysTop) {
  FileProfiles profiles(location, run);
  struct Case {
    std::string dir;
    bool dos, shiftJis;
  };
  // For top/repo/p only its own -J counts: the -D of top/.recase is not added to it.
  const std::vector<Case> cases = {
      {"top", true, false},        {"top/other", true, false},
      {"top/repo", false, false},  {"top/repo/a/b", false, false},  // .git ends the search
      {"top/repo/p", false, true},
  };
  for (const Case& c : cases) {
    const RunSettings& s = profiles.forDirectory(folder.path(c.dir)).settings;
    EXPECT_EQ(s.textModeGiven && s.textMode == TextMode::Dos, c.dos) << c.dir;
    EXPECT_EQ(s.scanMode == ScanMode::ShiftJis, c.shiftJis) << c.dir;
  }
  // Asked before top/bad is met, because the first problem stays recorded.
  EXPECT_EQ(profiles.problem(), "");
  profiles.forDirectory(folder.path("top/bad"));
  EXPECT_EQ(profiles.problem(), folder.path("top/bad/.recase") +
                                    " line 1: -Wstolen chooses the run, which a project file may "
                                    "not do");
}

TEST_F(FileProfilesTest, WhatTheWalkSaysOfADirectoryIsWhatALookFindsThere) {
  for (const bool told : {false, true}) {
    FileProfiles profiles(location, run);
    const std::string repo = folder.path("top/repo");
    if (told) {
      profiles.listed(repo, {{".git", EntryKind::Directory},
                             {".gitignore", EntryKind::Regular},
                             {"a", EntryKind::Directory},
                             {"p", EntryKind::Directory}});
      profiles.listed(repo + "/a", {{"b", EntryKind::Directory}});
    }
    // Needed before `ignored` is asked about this directory. Neither b nor a has a .gitignore, so
    // the rules come from two levels up.
    profiles.forDirectory(repo + "/a/b");
    EXPECT_TRUE(profiles.ignored(repo + "/a/b", "x.log", false)) << told;
    EXPECT_FALSE(profiles.ignored(repo + "/a/b", "keep.log", false)) << told;
    EXPECT_FALSE(profiles.ignored(repo + "/a/b", "x.pas", false)) << told;
    profiles.forDirectory(folder.path("top/other"));
    EXPECT_FALSE(profiles.ignored(folder.path("top/other"), "x.log", false)) << "no work tree";
    // The project file's path patterns go from its directory.
    EXPECT_FALSE(profiles.takes(folder.path("top/other"), "x.pas", "x.pas", false));
    EXPECT_TRUE(profiles.takes(folder.path("top"), "x.pas", "x.pas", false));
  }
}

}  // namespace
}  // namespace recase
