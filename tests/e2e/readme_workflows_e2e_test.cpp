// The README's workflows run as they are written there, line by line in a shell, with this
// program first on the PATH, on a small tree: each line ends with the status its comment (or
// the test) says, and the tree ends as the README says.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/run_program.h"

namespace recase::e2e {
namespace {

namespace fs = std::filesystem;

// The lines of the README's indented block that begins with `firstLine`; empty when there is
// none.
std::vector<std::string> readmeBlock(const std::string& firstLine) {
  const std::string readme = readFileBytes(std::string(RECASE_SOURCE_DIR) + "/README.md");
  std::vector<std::string> lines;
  std::size_t at = readme.find("\n    " + firstLine);
  if (at == std::string::npos) return lines;
  ++at;
  while (at < readme.size() && readme.compare(at, 4, "    ") == 0) {
    const std::size_t lf = readme.find('\n', at);
    lines.push_back(readme.substr(at + 4, lf - at - 4));
    at = lf == std::string::npos ? readme.size() : lf + 1;
  }
  return lines;
}

// Runs each line in `dir` through the shell, with the program's folder first on the PATH (and
// `less` as `cat`, as it is on no terminal); the status of each line.
std::vector<int> runLines(const Sandbox& box, const std::string& dir,
                          const std::vector<std::string>& lines) {
  fs::create_directories(box.path("bin"));
  box.write("bin/less", "#!/bin/sh\nexec cat\n");
  fs::permissions(box.path("bin/less"), fs::perms::owner_all);
  std::vector<int> statuses;
  for (const std::string& line : lines) {
    // The line itself may hold quotes: it goes to bash through a file instead.
    box.write("line.sh", line + "\n");
    const std::string run = "cd '" + box.path(dir) + "' && PATH='" + box.dir() + ":" +
                            box.path("bin") + ":'\"$PATH\" bash '" + box.path("line.sh") +
                            "' >/dev/null 2>&1";
    const int status = std::system(run.c_str());
    statuses.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
  return statuses;
}

class ReadmeWorkflowTest : public testing::Test {
 protected:
  void SetUp() override {
    // The default dictionary installed next to the program, with its recase.CFG.
    for (const char* name : {"recase.$$$", "recase.CFG", "recase.KEY", "recase.ID", "recase.CMT"})
      box.write(name, readFileBytes(std::string(RECASE_BUILD_DIR) + "/" + name));
  }
  Sandbox box;
};

TEST_F(ReadmeWorkflowTest, AProjectFileWithADictionaryOfItsOwn) {
  const std::vector<std::string> lines = readmeBlock("printf '%s\\n' -Pdic/pascal");
  ASSERT_EQ(lines.size(), 5u);
  fs::create_directories(box.path("proj/dic"));
  for (const char* ext : {".KEY", ".ID", ".CMT"})
    box.write(std::string("proj/dic/pascal") + ext,
              readFileBytes(std::string(RECASE_SOURCE_DIR) + "/data/recase" + ext));
  box.write("proj/a.pas", "PROGRAM x; BEGIN WRITELN('Hi') END.\n");
  box.write("proj/notes.txt", "BEGIN\n");
  EXPECT_EQ(runLines(box, "proj", lines), (std::vector<int>{0, 2, 1, 0, 0}));
  EXPECT_EQ(box.read("proj/a.pas"), "program x; begin WriteLn('Hi') end.\n");
  EXPECT_EQ(box.read("proj/notes.txt"), "BEGIN\n");
}

TEST_F(ReadmeWorkflowTest, LearningATreesSpellings) {
  const std::vector<std::string> lines = readmeBlock("recase --learn src > project.ID");
  ASSERT_EQ(lines.size(), 6u);
  fs::create_directories(box.path("t/src/sub"));
  box.write("t/src/main.pas", "uses util;\nbegin FileName := 1; FileName := FileName; end.\n");
  box.write("t/src/sub/util.pp", "unit util;\nvar filename: integer;\nbegin FILENAME := 2; end.\n");
  box.write("t/src/sub/defs.inc", "const filename_size = 8; FILENAME = 1;\n");
  EXPECT_EQ(runLines(box, "t", lines), (std::vector<int>{0, 0, 2, 1, 0, 0}));
  EXPECT_EQ(box.read("t/src/sub/util.pp"),
            "unit util;\nvar FileName: Integer;\nbegin FileName := 2; end.\n");
  EXPECT_EQ(box.read("t/src/sub/defs.inc"), "const filename_size = 8; FileName = 1;\n");
}

}  // namespace
}  // namespace recase::e2e
