// Learning a tree's own spellings end to end: the list, the report, and the whole workflow of
// the README from learning to a tree that a second report finds consistent.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/run_program.h"

namespace recase::e2e {
namespace {

namespace fs = std::filesystem;

// A small Pascal tree whose own identifiers are spelled several ways in code text, and other
// ways still in comments and strings, which count for nothing.
void writeTree(const Sandbox& box) {
  fs::create_directories(box.path("src/sub"));
  box.write("src/main.pas",
            "program Main;\n"
            "var FileName: string; MaxRetries: integer;\n"
            "begin\n"
            "  FileName := 'FILENAME'; { filename }\n"
            "  maxretries := 3;\n"
            "  WRITELN(FileName, MaxRetries);\n"
            "end.\n");
  box.write("src/sub/util.pp",
            "unit Util;\n"
            "interface\n"
            "procedure Touch(const filename: string); // FILENAME\n"
            "implementation\n"
            "procedure Touch(const FileName: string);\n"
            "begin MaxRetries := 0; FILENAME := x end;\n"
            "end.\n");
  box.write("src/notes.txt", "filename FILENAME fIlEnAmE\n");  // not a Pascal file: not read
}

class LearnTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const std::string ext : {".KEY", ".ID", ".CMT"})
      box.write("recase" + ext,
                readFileBytes(std::string(RECASE_SOURCE_DIR) + "/data/recase" + ext));
    ASSERT_EQ(box.run({"-M"}).status, 2);
    writeTree(box);
  }
  Sandbox box;
};

TEST_F(LearnTest, ListsAndReportsTheSpellingsOfCodeText) {
  const RunResult list = box.run({"--learn", "src"});
  EXPECT_EQ(list.status, 0) << list.errors;
  EXPECT_EQ(list.output, "FileName\nMaxRetries\n");  // WRITELN is the dictionary's
  EXPECT_EQ(list.errors, "2 identifiers spelled more than one way in 2 files, 0 refused\n");

  const RunResult report = box.run({"--learn", "--report", "-q", "src"});
  EXPECT_EQ(report.status, 1);
  EXPECT_EQ(report.output,
            "FileName 4, filename 1 src/sub/util.pp:3, FILENAME 1 src/sub/util.pp:6\n"
            "MaxRetries 3, maxretries 1 src/main.pas:5\n");
  EXPECT_EQ(report.errors, "");

  const RunResult all = box.run({"--learn=all", "-q", "src"});
  EXPECT_EQ(all.status, 0);
  EXPECT_EQ(all.output, "FileName\nMain\nMaxRetries\nTouch\nUtil\n");
}

// The workflow with one dictionary of one's own: learn into project.ID, review, put the keyword
// and comment lists and the shipped identifier list beside it, make the dictionary, check,
// respell in place, and then a second report finds nothing. (With a layer instead, see
// spelling_layers_e2e_test.cpp.)
TEST_F(LearnTest, TheWholeWorkflowLeavesTheTreeConsistent) {
  const RunResult learnt = box.run({"--learn", "-q", "src"}, "", "project.ID");
  ASSERT_EQ(learnt.status, 0) << learnt.errors;
  box.write("project.ID", box.read("project.ID") + box.read("recase.ID"));
  box.write("project.KEY", box.read("recase.KEY"));
  box.write("project.CMT", box.read("recase.CMT"));
  ASSERT_EQ(box.run({"-M", "-Pproject"}).status, 2);
  const std::vector<std::string> project = {"-Pproject", "--include=*.pas", "--include=*.pp"};
  auto with = [&](std::vector<std::string> args) {
    args.insert(args.begin(), project.begin(), project.end());
    args.push_back("src");
    return args;
  };

  const RunResult check = box.run(with({"--check", "-q"}));
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.output, "src/main.pas\nsrc/sub/util.pp\n");
  const std::string notes = box.read("src/notes.txt");
  ASSERT_EQ(box.run(with({"--in-place", "-q"})).status, 0);
  EXPECT_EQ(box.read("src/main.pas"),
            "program Main;\n"
            "var FileName: string; MaxRetries: Integer;\n"
            "begin\n"
            "  FileName := 'FILENAME'; { filename }\n"
            "  MaxRetries := 3;\n"
            "  WriteLn(FileName, MaxRetries);\n"
            "end.\n");
  EXPECT_EQ(box.read("src/notes.txt"), notes);
  EXPECT_EQ(box.run(with({"--check", "-q"})).status, 0);

  const RunResult again = box.run({"--learn", "--report", "-q", "src"});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.output, "");
}

TEST_F(LearnTest, RefusesWhatCannotBeLearntFrom) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string errors;  // the beginning of standard error
  };
  box.write("src/binary.pas", std::string("Binary binary\0", 14));
  const std::vector<Case> cases = {
      {{"--report", "src"}, 64, "recase: --report goes with --learn or --check"},
      {{"--learn"}, 64, "recase: --learn needs the paths"},
      {{"--learn", "--check", "src"}, 64, "recase: --check, --diff, --in-place and --learn"},
      {{"--learn", "-Wout.ID", "src"}, 64, "recase: --learn works on paths, not on -R or -W"},
      {{"--learn", "src", "missing"}, 16, "recase: src/binary.pas: a binary file"},
  };
  for (const Case& c : cases) {
    const RunResult r = box.run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.args.back();
    EXPECT_EQ(r.errors.substr(0, c.errors.size()), c.errors) << r.errors;
  }
}

}  // namespace
}  // namespace recase::e2e
