#include "driver/file_languages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace recase {
namespace {

TEST(LanguageChoiceTest, TheFirstRuleThatMatchesTheBaseNameInAnyCaseWins) {
  const LanguageChoice choice(
      {{"*.inc", "sql.$$$"}, {"*.pas", "p.$$$"}, {"*.inc", "p.$$$"}, {"x[0-9].f", "f.$$$"}}, "");
  struct Case {
    std::string path, dictionary;
  };
  const std::vector<Case> cases = {
      {"a.pas", "p.$$$"},   {"dir/A.PAS", "p.$$$"}, {"dir.pas/b.Pas", "p.$$$"},
      {"a.inc", "sql.$$$"}, {"X7.F", "f.$$$"},      {"xa.f", ""},
      {"a.pas.txt", ""},    {"dir.pas/readme", ""}, {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(choice.dictionaryFor(c.path), c.dictionary) << c.path;
  EXPECT_TRUE(choice.takesName("B.PAS"));
  EXPECT_FALSE(choice.takesName("b.txt"));
  const LanguageChoice withFallback({{"*.sql", "sql.$$$"}}, "recase.$$$");
  EXPECT_EQ(withFallback.dictionaryFor("q.SQL"), "sql.$$$");
  EXPECT_EQ(withFallback.dictionaryFor("notes.txt"), "recase.$$$");
  EXPECT_FALSE(withFallback.takesName("notes.txt"));
}

}  // namespace
}  // namespace recase
