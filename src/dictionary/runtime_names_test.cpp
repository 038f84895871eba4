/*
 * Runs a table of lines through isRuntimeNamesLine and parseRuntimeNamesLine, comparing the exact
 * refusal text and, for lines that are taken, the whole rule. A new case is one more row; members
 * left out of a row are expected to be empty.
 */
#include "dictionary/runtime_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace recase {
namespace {

TEST(RuntimeNamesTest, TakesWordAndListRulesAndRefusesMalformedLines) {
  const std::string form =
      "\"runtime-names\" takes a word, or opening texts and a closing text, one space before each";
  struct Case {
    std::string line;
    std::string refusal = {};  // empty: taken
    std::string afterWord = {};
    std::vector<std::string> opening = {};
    std::string closing = {};
  };
  const std::vector<Case> cases = {
      {" runtime-names property", "", "PROPERTY"},
      {" runtime-names Published_1", "", "PUBLISHED_1"},
      {" runtime-names = ( )", "", "", {"=", "("}, ")"},
      {" runtime-names [ ]", "", "", {"["}, "]"},
      {" runtime-names enum { }", "", "", {"enum", "{"}, "}"},
      {" runtime-names", form},
      {" runtime-names (", form},
      {" runtime-names  property", form},
      {" runtime-names = (  )", form},
      {" runtime-names property ", form},
      {" runtime-names " + std::string(33, 'p'), form},
      {" runtime-namesx", "a run-time-name line begins with \" runtime-names\""},
  };
  for (const Case& c : cases) {
    // Malformed lines with the right prefix still count as run-time-name lines; only the row whose
    // prefix runs on into another letter does not.
    EXPECT_EQ(isRuntimeNamesLine(c.line), c.line != " runtime-namesx") << c.line;
    RuntimeNameRule rule;
    EXPECT_EQ(parseRuntimeNamesLine(c.line, rule), c.refusal) << c.line;
    // What a refused line leaves in the rule is not checked.
    if (!c.refusal.empty()) continue;
    EXPECT_EQ(rule.afterWord, c.afterWord) << c.line;
    EXPECT_EQ(rule.opening, c.opening) << c.line;
    EXPECT_EQ(rule.closing, c.closing) << c.line;
  }
}

}  // namespace
}  // namespace recase
