// --check --report names the declarations of names a program keeps at run time that the run
// would respell, where the comment-pair list says how the language declares them.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/run_program.h"

namespace recase::e2e {
namespace {

constexpr const char* kSource =
    "type\n"
    "  TMode = (COPY, { kept } STORED,\n"
    "    FINAL);\n"
    "  TX = class\n"
    "  published\n"
    "    property result: integer read f;\n"
    "  end;\n"
    "var m: TMode;\n"
    "begin\n"
    "  if m = (COPY) then writeln(m, 'STORED');\n"
    "end.\n";

void writeDictionary(const Sandbox& box, bool names) {
  box.write("recase.KEY", "begin\nend\ntype\nvar\nclass\npublished\nproperty\nstored\nfinal\n");
  box.write("recase.ID", "Copy (\nResult\nWriteLn\nInteger\n");
  box.write("recase.CMT", std::string("{ }\n' '\n") +
                              (names ? " runtime-names = ( )\n runtime-names property\n" : ""));
  ASSERT_EQ(box.run({"-M"}).status, 2);
}

TEST(RuntimeNamesRunTest, CheckWarnsOfEachDeclaredNameItWouldRespell) {
  const Sandbox box;
  writeDictionary(box, true);
  box.write("a.pas", kSource);
  const RunResult r = box.run({"--check", "--report", "a.pas"});
  EXPECT_EQ(r.status, 1) << r.errors;
  EXPECT_EQ(r.output, "a.pas\n");
  EXPECT_EQ(r.errors,
            "recase: warning: a.pas:2: STORED is a name kept at run time (see --keep)\n"
            "recase: warning: a.pas:3: FINAL is a name kept at run time (see --keep)\n"
            "recase: warning: a.pas:6: result is a name kept at run time (see --keep)\n"
            "1 file would be respelled, 0 unchanged, 0 refused\n");
  // Kept words are not respelled, so not named; the findings' format keeps standard output.
  const RunResult kept =
      box.run({"--check", "--report", "--keep=STORED", "--keep=result", "--format=json", "a.pas"});
  EXPECT_EQ(kept.status, 1) << kept.errors;
  EXPECT_EQ(kept.output.find("warning"), std::string::npos);
  EXPECT_EQ(kept.errors,
            "recase: warning: a.pas:3: FINAL is a name kept at run time (see --keep)\n"
            "1 file would be respelled, 0 unchanged, 0 refused\n");
  // A file the run leaves as it is names nothing.
  box.write("b.pas", "type T = (stored, final);\n");
  const RunResult right = box.run({"--check", "--report", "b.pas"});
  EXPECT_EQ(right.status, 0);
  EXPECT_EQ(right.errors, "0 files would be respelled, 1 unchanged, 0 refused\n");
}

TEST(RuntimeNamesRunTest, WithoutTheSettingOrTheCheckNothingChanges) {
  const Sandbox with, without;
  writeDictionary(with, true);
  writeDictionary(without, false);
  for (const Sandbox* box : {&with, &without}) box->write("a.pas", kSource);
  const RunResult converted = with.run({"a.pas"}), before = without.run({"a.pas"});
  EXPECT_EQ(converted.status, before.status);
  EXPECT_EQ(converted.output, before.output);
  EXPECT_EQ(converted.errors, before.errors);
  const RunResult diff = with.run({"--diff", "a.pas"}),
                  diffBefore = without.run({"--diff", "a.pas"});
  EXPECT_EQ(diff.output, diffBefore.output);
  EXPECT_EQ(diff.errors, diffBefore.errors);
  const RunResult check = without.run({"--check", "--report", "a.pas"});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.errors, "1 file would be respelled, 0 unchanged, 0 refused\n");
  // Without --report a check names no declared name: that walk costs as much as the check.
  const RunResult plainCheck = with.run({"--check", "a.pas"});
  EXPECT_EQ(plainCheck.status, 1);
  EXPECT_EQ(plainCheck.errors, "1 file would be respelled, 0 unchanged, 0 refused\n");
}

}  // namespace
}  // namespace recase::e2e
