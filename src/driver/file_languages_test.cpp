/*
 * Checks the choice of a dictionary by file name: the order of the rules, the base name, letter
 * case and the fallback, and then that the shortcut for endings agrees with the general matcher.
 */
#include "driver/file_languages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/byte_class.h"
#include "text/glob_match.h"

namespace recase {
namespace {

TEST(LanguageChoiceTest, TheFirstRuleThatMatchesTheBaseNameInAnyCaseWins) {
  // "*.inc" is listed twice to show that the earlier rule wins.
  const LanguageChoice choice(
      {{"*.inc", "sql.$$$"}, {"*.pas", "p.$$$"}, {"*.inc", "p.$$$"}, {"x[0-9].f", "f.$$$"}}, "");
  struct Case {
    std::string path, dictionary;
  };
  // "dir.pas/readme" has the ending in its directory only, and so matches nothing.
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
  // The fallback gives a dictionary but does not make a rule take the name.
  EXPECT_FALSE(withFallback.takesName("notes.txt"));
}

// A glob that asks only for an ending is matched without the general matcher: held against it.
TEST(LanguageChoiceTest, AnEndingMatchesAsTheGlobDoes) {
  // The first four globs go by their ending; the others, with a further special character, a
  // leading "x" or a bare "*", reach the general matcher.
  const std::vector<std::string> globs = {"*.pas",    "*.PAS",   "*s",     "*.f90",  "*.p?s",
                                          "*.[ps]as", "*\\.pas", "*.pas*", "x*.pas", "*"};
  // ".pas" leaves nothing for the star, and "pas" is shorter than the ending.
  const std::vector<std::string> names = {"a.pas", "A.PAS", "a.Pas", ".pas", "pas",   "a.pas.bak",
                                          "a.sas", "a.p_s", "x.pas", "",     "a.F90", "\\.pas"};
  for (const std::string& glob : globs) {
    const LanguageChoice choice({{glob, "d.$$$"}}, "");
    for (const std::string& name : names)
      EXPECT_EQ(choice.takesName(name), globMatches(upperCase(glob), upperCase(name)))
          << glob << " " << name;
  }
}

}  // namespace
}  // namespace recase
