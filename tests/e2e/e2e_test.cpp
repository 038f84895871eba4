// Runs every case folder of tests/e2e/cases through the built program.
//
// A case folder holds:
//   args            the arguments, one per line (an empty line is an empty argument)
//   before          optional: arguments of a run made first (say "-M"), its result not checked
//   stdin           optional: the bytes of standard input
//   expect/status   the exit status
//   expect/stdout   optional: the exact bytes of standard output (none means empty)
//   expect/stderr   optional: the exact bytes of standard error (none means empty)
//   expect/NAME     the exact bytes that file NAME must hold after the run
// Every other file is copied next to the program before the runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/run_program.h"

namespace recase::e2e {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> caseNames() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(RECASE_CASES_DIR))
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> argumentLines(const std::string& bytes) {
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t lf = bytes.find('\n', start);
    const std::size_t stop = lf == std::string::npos ? bytes.size() : lf;
    args.push_back(bytes.substr(start, stop - start));
    start = stop + 1;
  }
  return args;
}

// The first line on which two byte strings differ, both sides made visible.
std::string firstDifference(const std::string& want, const std::string& got) {
  std::size_t at = 0;
  while (at < want.size() && at < got.size() && want[at] == got[at]) ++at;
  const std::size_t lineStart = want.rfind('\n', at == 0 ? 0 : at - 1);
  const std::size_t from = lineStart == std::string::npos || at == 0 ? 0 : lineStart + 1;
  auto lineOf = [from](const std::string& s) {
    const std::size_t lf = s.find('\n', from);
    return from >= s.size() ? std::string("<end>")
                            : visible(s.substr(from, lf == std::string::npos ? lf : lf - from + 1));
  };
  return "first difference at byte " + std::to_string(at) + "\n want: " + lineOf(want) +
         "\n  got: " + lineOf(got);
}

class CaseTest : public testing::TestWithParam<std::string> {};

TEST_P(CaseTest, MatchesExpectedFiles) {
  const fs::path folder = fs::path(RECASE_CASES_DIR) / GetParam();
  Sandbox box;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory() || name == "args" || name == "before" || name == "stdin") continue;
    box.write(name, readFileBytes(entry.path().string()));
  }
  if (fs::exists(folder / "before")) box.run(argumentLines(readFileBytes(folder / "before")));
  const RunResult result =
      box.run(argumentLines(readFileBytes(folder / "args")), readFileBytes(folder / "stdin"));

  const fs::path expect = folder / "expect";
  const std::string status = readFileBytes(expect / "status");
  EXPECT_EQ(result.status, std::stoi(status)) << "output: " << visible(result.output);
  const std::string wantOut = readFileBytes(expect / "stdout");
  EXPECT_EQ(result.output, wantOut) << firstDifference(wantOut, result.output);
  // The sandbox's folder, which messages name, shows as "$DIR" in expect/stderr.
  std::string errors = result.errors;
  const std::string dir = fs::canonical(box.dir()).string();
  for (std::size_t at; (at = errors.find(dir)) != std::string::npos;)
    errors.replace(at, dir.size(), "$DIR");
  const std::string wantErrors = readFileBytes(expect / "stderr");
  EXPECT_EQ(errors, wantErrors) << firstDifference(wantErrors, errors);
  for (const auto& entry : fs::directory_iterator(expect)) {
    const std::string name = entry.path().filename().string();
    if (name == "status" || name == "stdout" || name == "stderr") continue;
    ASSERT_TRUE(box.exists(name)) << name << " was not made";
    const std::string want = readFileBytes(entry.path().string());
    const std::string got = box.read(name);
    EXPECT_EQ(got, want) << name << ": " << firstDifference(want, got);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CaseTest, testing::ValuesIn(caseNames()),
                         [](const testing::TestParamInfo<std::string>& param) {
                           return param.param;
                         });

}  // namespace
}  // namespace recase::e2e
