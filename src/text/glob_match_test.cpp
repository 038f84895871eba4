/*
 * Runs globMatches over a table of pattern and name pairs and checks each result against the
 * expected one.
 */
#include "text/glob_match.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace recase {
namespace {

TEST(GlobMatchTest, MatchesAsTheShellDoes) {
  struct Case {
    std::string pattern, name;
    bool matches;
  };
  // In "a*b*c" on "axxbyybzc" the first "*" takes "xx" and the second grows to "yybz" before "c"
  // fits; without the final "c" the name runs out first, so the result is false.
  const std::vector<Case> cases = {
      {"*.pas", "unit.pas", true},
      {"*.pas", "unit.PAS", false},  // letter case counts
      {"*.pas", "unit.pas.bak", false},
      {"*.pas", ".pas", true},
      {"*", "", true},
      {"", "", true},
      {"", "a", false},
      {"a*b*c", "axxbyybzc", true},
      {"a*b*c", "axxbyybz", false},
      {"*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},  // no blow-up
      {"?.f9?", "x.f90", true},
      {"?.f9?", "xy.f90", false},
      {"[a-c]x", "bx", true},
      {"[a-c]x", "dx", false},
      {"[!a-c]x", "dx", true},
      {"[^a-c]x", "ax", false},
      {"[]]", "]", true},    // a "]" first is a member
      {"[ab", "[ab", true},  // no "]": the "[" is a byte
      {"\\*.pas", "*.pas", true},
      {"\\*.pas", "x.pas", false},
      {"*.[cC][oO][bB]", "MAIN.COB", true},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so the streamed pattern and name tell which
  // rows failed.
  for (const Case& c : cases)
    EXPECT_EQ(globMatches(c.pattern, c.name), c.matches) << c.pattern << " on " << c.name;
}

}  // namespace
}  // namespace recase
