// --lines and --changed-since: only the tokens that begin on some lines are respelled, the
// regions still read from the whole file; the changed lines asked of real git on a scratch
// repository; the pre-commit hook that respells the staged lines.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/run_program.h"

namespace recase::e2e {
namespace {

int shell(const std::string& dir, const std::string& command) {
  const std::string line = "cd '" + dir + "' && " + command;
  const int status = std::system(line.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const std::string kGit = "git -c user.email=t@example.com -c user.name=t ";

class LineSelectionTest : public testing::Test {
 protected:
  void SetUp() override {
    box.write("recase.KEY", "begin\nend\n");
    box.write("recase.CMT", "{ }\n");
    ASSERT_EQ(box.run({"-M"}).status, 2);
  }
  Sandbox box;
};

TEST_F(LineSelectionTest, OnlyTokensBeginningOnTheLinesChange) {
  // Line 2 opens a region that line 3 closes: line 3's END is comment, its BEGIN after "}" code.
  const std::string text = "BEGIN\nEND { x\nEND } BEGIN\nEND\n";
  box.write("a.pas", text);
  struct Case {
    std::vector<std::string> lines;
    std::string output;
  };
  const std::vector<Case> cases = {
      {{"--lines=1:1"}, "begin\nEND { x\nEND } BEGIN\nEND\n"},
      {{"--lines=3:4"}, "BEGIN\nEND { x\nEND } begin\nend\n"},
      {{"--lines=1", "--lines=4:9"}, "begin\nEND { x\nEND } BEGIN\nend\n"},
      {{"--lines=5:6"}, text},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.lines;
    args.push_back("-q");
    args.push_back("a.pas");
    const RunResult file = box.run(args);
    EXPECT_EQ(file.status, 0) << c.lines[0] << file.errors;
    EXPECT_EQ(file.output, c.output) << c.lines[0];
    args.back() = "-";
    EXPECT_EQ(box.run(args, text).output, c.output) << c.lines[0] << " from standard input";
  }
  const RunResult check = box.run({"--lines=2:2", "--check", "-q", "a.pas"});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(box.run({"--lines=5:5", "--check", "-q", "a.pas"}).status, 0);
  EXPECT_EQ(box.run({"--lines=4:4", "--in-place", "-q", "a.pas"}).status, 0);
  EXPECT_EQ(box.read("a.pas"), "BEGIN\nEND { x\nEND } BEGIN\nend\n");
  // CR LF lines in DOS text: the line ends stay as they are.
  box.write("d.pas", "BEGIN\r\nEND\n");
  EXPECT_EQ(box.run({"-D", "--lines=2:2", "-q", "d.pas"}).output, "BEGIN\r\nend\n");
}

TEST_F(LineSelectionTest, LinesThatCannotBeUsedAreAUsageError) {
  box.write("a.pas", "END\n");
  box.write("b.pas", "END\n");
  ::mkdir(box.path("dir").c_str(), 0755);
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--lines=0:1", "a.pas"},
                                             {"--lines=3:2", "a.pas"},
                                             {"--lines=x", "a.pas"},
                                             {"--lines=1:2", "a.pas", "b.pas"},
                                             {"--lines=1:2", "dir"},
                                             {"--lines=1:2", "--learn", "a.pas"},
                                             {"--lines=1:2", "--changed-since=HEAD", "a.pas"}}) {
    const RunResult r = box.run(args);
    EXPECT_EQ(r.status, 64) << args[0] << " " << args[1];
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(box.read("a.pas"), "END\n");
  }
}

TEST_F(LineSelectionTest, ChangedSinceTakesTheLinesGitSeesChanged) {
  if (shell("/", "command -v git >/dev/null") != 0) GTEST_SKIP() << "git is not installed";
  ::mkdir(box.path("repo").c_str(), 0755);
  ::mkdir(box.path("repo/sub").c_str(), 0755);
  box.write("repo/a.pas", "BEGIN\nEND\nBEGIN\nEND\nBEGIN\nEND\n");
  box.write("repo/sub/b c.pas", "BEGIN\nEND\n");
  box.write("repo/same.pas", "BEGIN\n");
  box.write("repo/.gitignore", "ignored.pas\n");
  ASSERT_EQ(shell(box.path("repo"), kGit + "init -q && " + kGit + "add . && " + kGit +
                                        "commit -qm one && " + kGit + "tag v1"),
            0);
  // Line 2 of a.pas changed and staged, line 5 changed in the work tree only, a line put in
  // after line 6; a new untracked file, an ignored one.
  box.write("repo/a.pas", "BEGIN\nEND x\nBEGIN\nEND\nBEGIN x\nEND\nEND.\n");
  ASSERT_EQ(shell(box.path("repo"), kGit + "add a.pas"), 0);
  box.write("repo/a.pas", "BEGIN\nEND x\nBEGIN\nEND\nBEGIN y\nEND\nEND.\n");
  box.write("repo/sub/b c.pas", "BEGIN\nEND;\n");
  box.write("repo/new.pas", "BEGIN\n");
  box.write("repo/ignored.pas", "BEGIN\n");
  const RunResult r = box.run({"--changed-since=v1", "--in-place", "."}, "", "", "repo");
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(box.read("repo/a.pas"), "BEGIN\nend x\nBEGIN\nEND\nbegin y\nEND\nend.\n");
  EXPECT_EQ(box.read("repo/sub/b c.pas"), "BEGIN\nend;\n");
  EXPECT_EQ(box.read("repo/same.pas"), "BEGIN\n");
  EXPECT_EQ(box.read("repo/new.pas"), "begin\n");
  EXPECT_EQ(box.read("repo/ignored.pas"), "BEGIN\n");
  // From a folder below the top, by a path there.
  box.write("repo/sub/b c.pas", "BEGIN\nEND;\n");
  const RunResult below = box.run({"--changed-since=v1", "--check", "b c.pas"}, "", "", "repo/sub");
  EXPECT_EQ(below.status, 1) << below.errors;

  const RunResult missing = box.run({"--changed-since=nope", "--check", "."}, "", "", "repo");
  EXPECT_EQ(missing.status, 64);
  EXPECT_NE(missing.errors.find("no revision 'nope'"), std::string::npos) << missing.errors;
  const RunResult option = box.run({"--changed-since=--output=x", "--check", "."}, "", "", "repo");
  EXPECT_EQ(option.status, 64);  // a revision like an option is no option to git
  EXPECT_FALSE(box.exists("repo/x"));
  const RunResult outside = box.run({"--changed-since=HEAD", "--check", "repo"});
  EXPECT_EQ(outside.status, 64);
  EXPECT_NE(outside.errors.find("works in a git work tree"), std::string::npos) << outside.errors;
  EXPECT_EQ(shell(box.dir(),
                  "PATH=/nonexistent ./recase --changed-since=HEAD --check repo "
                  "2>err.txt"),
            64);
  EXPECT_NE(box.read("err.txt").find("needs git"), std::string::npos) << box.read("err.txt");
}

TEST_F(LineSelectionTest, PreCommitHookRespellsTheStagedLines) {
  if (shell("/", "command -v pre-commit >/dev/null && command -v git >/dev/null") != 0)
    GTEST_SKIP() << "pre-commit or git is not installed";
  ::mkdir(box.path("hooks").c_str(), 0755);
  ::mkdir(box.path("work").c_str(), 0755);
  box.write("hooks/.pre-commit-hooks.yaml",
            readFileBytes(std::string(RECASE_SOURCE_DIR) + "/.pre-commit-hooks.yaml"));
  ASSERT_EQ(shell(box.path("hooks"),
                  kGit + "init -q && " + kGit + "add . && " + kGit + "commit -qm hooks"),
            0);
  const std::string lines = "BEGIN\n1\n2\n3\n4\n5\n";
  box.write("work/x.pas", "BEGIN\nEND\n" + lines);
  ASSERT_EQ(shell(box.path("work"),
                  kGit + "init -q && " + kGit + "add x.pas && " + kGit + "commit -qm one"),
            0);
  // Line 2 staged; line 8 changed but not staged, which the hook does not see.
  box.write("work/x.pas", "BEGIN\nEND x\n" + lines);
  ASSERT_EQ(shell(box.path("work"), kGit + "add x.pas"), 0);
  box.write("work/x.pas", "BEGIN\nEND x\n" + lines + "BEGIN y\n");
  const std::string env = "HOME='" + box.dir() + "' PRE_COMMIT_HOME='" + box.path("cache") +
                          "' PATH='" + box.dir() + "':\"$PATH\" ";
  // Without --files, pre-commit runs on the staged files with the unstaged changes put aside,
  // as in a commit.
  const std::string tryHook = env + "pre-commit try-repo ../hooks recase-staged-lines";
  EXPECT_EQ(shell(box.path("work"), tryHook + " >/dev/null"), 1);
  EXPECT_EQ(box.read("work/x.pas"), "BEGIN\nend x\n" + lines + "BEGIN y\n");
}

}  // namespace
}  // namespace recase::e2e
