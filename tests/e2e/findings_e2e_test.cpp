// --check --format: the findings of a run on paths as JSON lines (held against the schema in
// doc/ by a JSON-schema validator), GitHub workflow commands and a SARIF log (held against the
// SARIF Multitool's validator); standard output holds nothing but the format.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/run_program.h"

namespace recase::e2e {
namespace {

// Runs `command` with /bin/sh; its exit status.
int shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A dictionary of its own (keywords BEGIN 1 and END 2, the identifier WriteLn 1) and a tree of
// two files to respell, one spelled right, and names that need escaping.
void writeTree(const Sandbox& box) {
  // The lists decide the numbers the tests expect: "end" is written first here, yet findings
  // report begin as entry 1 and end as entry 2, so an entry number is not the line in this file.
  box.write("recase.KEY", "end\nbegin\n");
  box.write("recase.ID", "WriteLn\n");
  box.write("recase.CMT", "{ }\n' '\n");
  // The lists must be in place before this run, and the tests expect its status to be 2. A failed
  // ASSERT returns only from this helper: the calling test goes on, without the src tree.
  ASSERT_EQ(box.run({"-M"}).status, 2);
  ::mkdir(box.path("src").c_str(), 0755);
  box.write("src/a.pas", "BEGIN\n  writeln('END'); { END }\nEnd.\n");
  box.write("src/right.pas", "begin\nend.\n");
  // The name holds a comma, a colon, a percent sign and a two-byte character, which the formats
  // escape differently. In the text, that character fills bytes 0 and 1, so END starts at byte 7
  // but is the seventh character.
  box.write("src/c,d:%\xC3\xA9.pas", "\xC3\xA9:=1; END\n");
}

TEST(FindingsTest, JsonLinesFollowTheSchema) {
  const Sandbox box;
  writeTree(box);
  const RunResult r = box.run({"--check", "--format=json", "src"});
  EXPECT_EQ(r.status, 1) << r.errors;
  // Columns in this format count bytes from 1: the END after the two-byte character has offset 7
  // and column 8, where the GitHub format gives 7.
  EXPECT_EQ(r.output,
            "{\"path\":\"src/a.pas\",\"line\":1,\"column\":1,\"offset\":0,\"length\":5,"
            "\"found\":\"BEGIN\",\"spelling\":\"begin\",\"list\":\"keyword\",\"entry\":1}\n"
            "{\"path\":\"src/a.pas\",\"line\":2,\"column\":3,\"offset\":8,\"length\":7,"
            "\"found\":\"writeln\",\"spelling\":\"WriteLn\",\"list\":\"identifier\",\"entry\":1}\n"
            "{\"path\":\"src/a.pas\",\"line\":3,\"column\":1,\"offset\":32,\"length\":3,"
            "\"found\":\"End\",\"spelling\":\"end\",\"list\":\"keyword\",\"entry\":2}\n"
            "{\"path\":\"src/c,d:%\xC3\xA9.pas\",\"line\":1,\"column\":8,\"offset\":7,\"length\":3,"
            "\"found\":\"END\",\"spelling\":\"end\",\"list\":\"keyword\",\"entry\":2}\n");
  // The summary goes to standard error, leaving standard output to the JSON lines.
  EXPECT_NE(r.errors.find("2 files would be respelled, 1 unchanged"), std::string::npos);
  const char* named = std::getenv("RECASE_PYTHON");
  const std::string python = named != nullptr ? named : "python3";
  // Only the schema check depends on Python. The exact comparison above has already run, and a
  // failure there still fails the test despite the skip.
  if (shell("'" + python + "' -c 'import jsonschema' 2>/dev/null") != 0)
    GTEST_SKIP() << "no python3 with jsonschema (RECASE_PYTHON or python3)";
  box.write("out.jsonl", r.output);
  const std::string source = RECASE_SOURCE_DIR;
  EXPECT_EQ(shell("'" + python + "' '" + source + "/tests/e2e/tools/check_json_lines.py' '" +
                  source + "/doc/findings.schema.json' '" + box.path("out.jsonl") + "'"),
            0);
}

TEST(FindingsTest, GithubCommandsAreEscaped) {
  const Sandbox box;
  writeTree(box);
  const RunResult r = box.run({"--check", "--format=github", "-q", "src/c,d:%\xC3\xA9.pas"});
  EXPECT_EQ(r.status, 1) << r.errors;
  // The column counts characters: "é" is one.
  EXPECT_EQ(r.output,
            "::warning file=src/c%2Cd%3A%25\xC3\xA9.pas,line=1,col=7,endColumn=10,title=recase::"
            "'END' is spelled 'end' (keyword list, entry 2)\n");
  // With -q even the summary is dropped, so standard error is empty although there is a finding.
  EXPECT_EQ(r.errors, "");
}

TEST(FindingsTest, SarifLogValidates) {
  const Sandbox box;
  writeTree(box);
  const RunResult r = box.run({"--check", "--format=sarif", "-q", "src"});
  EXPECT_EQ(r.status, 1) << r.errors;
  EXPECT_TRUE(r.output.starts_with("{\"$schema\":")) << r.output;
  EXPECT_TRUE(r.output.ends_with("]}]}\n")) << r.output;
  EXPECT_NE(r.output.find("\"insertedContent\":{\"text\":\"WriteLn\"}"), std::string::npos);
  // In the URI the comma stays as it is, while the colon, the percent sign and both bytes of the
  // accented letter are percent-encoded.
  EXPECT_NE(r.output.find("\"uri\":\"src/c,d%3A%25%C3%A9.pas\""), std::string::npos);
  box.write("out.sarif", r.output);
  // A run that finds nothing still writes a whole log.
  const RunResult none = box.run({"--check", "--format=sarif", "-q", "src/right.pas"});
  EXPECT_EQ(none.status, 0) << none.errors;
  box.write("none.sarif", none.output);

  const char* named = std::getenv("RECASE_SARIF_MULTITOOL");
  const std::string tool = named != nullptr ? named : "sarif-multitool";
  if (shell("command -v '" + tool + "' >/dev/null") != 0)
    GTEST_SKIP() << "no SARIF Multitool (RECASE_SARIF_MULTITOOL or sarif-multitool)";
  for (const std::string name : {"out", "none"}) {
    const std::string log = box.path(name + ".sarif"), report = box.path(name + ".check.sarif");
    ASSERT_EQ(shell("'" + tool + "' validate '" + log + "' --output '" + report + "' >/dev/null"),
              0)
        << name;
    // The validator's own findings: none may be an error.
    const std::string checked = readFileBytes(report);
    // An empty report would pass both searches below without proving anything.
    ASSERT_FALSE(checked.empty()) << name;
    // This is a plain text search, so the level is looked for both without and with a space after
    // the colon.
    EXPECT_EQ(checked.find("\"level\":\"error\""), std::string::npos) << checked;
    EXPECT_EQ(checked.find("\"level\": \"error\""), std::string::npos) << checked;
  }
}

TEST(FindingsTest, GitlabReportIsOneArrayOfIssues) {
  const Sandbox box;
  writeTree(box);
  const RunResult r = box.run({"--check", "--format=gitlab", "-q", "src"});
  EXPECT_EQ(r.status, 1) << r.errors;
  // With exceptions turned off, malformed output gives a discarded value, which fails the array
  // check and prints the output.
  const nlohmann::json report = nlohmann::json::parse(r.output, nullptr, false);
  ASSERT_TRUE(report.is_array()) << r.output;
  // Three findings come from a.pas and one from the oddly named file; right.pas adds none.
  // Stopping here on a mismatch also protects the indexing of report[1] below.
  ASSERT_EQ(report.size(), 4u);
  std::set<std::string> fingerprints;
  for (const nlohmann::json& issue : report) {
    for (const char* key : {"description", "check_name", "fingerprint", "severity", "location"})
      EXPECT_TRUE(issue.contains(key)) << key << " in " << issue;
    fingerprints.insert(issue["fingerprint"].get<std::string>());
  }
  EXPECT_EQ(fingerprints.size(), 4u);  // each finding its own
  EXPECT_EQ(report[1]["check_name"], "recase-identifier");
  EXPECT_EQ(report[1]["location"],
            nlohmann::json::parse(R"({"path":"src/a.pas","lines":{"begin":2}})"));
  const RunResult none = box.run({"--check", "--format=gitlab", "-q", "src/right.pas"});
  EXPECT_EQ(none.status, 0);
  // With no findings the report is still an empty array, not empty output.
  EXPECT_EQ(nlohmann::json::parse(none.output), nlohmann::json::array());
}

TEST(FindingsTest, FormatMisuseIsAUsageError) {
  const Sandbox box;
  writeTree(box);
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--check", "--format=xml", "src"}, {"--diff", "--format=json", "src"}}) {
    // One case has an unknown format, the other a known format combined with --diff. Both must
    // leave standard output empty.
    const RunResult r = box.run(args);
    EXPECT_EQ(r.status, 64) << args[1];
    EXPECT_EQ(r.output, "") << args[1];
  }
  // The format name is accepted in capitals, and text lists each file to respell once, however
  // many findings it has.
  const RunResult text = box.run({"--check", "--format=TEXT", "-q", "src"});
  EXPECT_EQ(text.output, "src/a.pas\nsrc/c,d:%\xC3\xA9.pas\n");
}

}  // namespace
}  // namespace recase::e2e
