/*
 * Tables of pattern, subject and expected answer drive globMatches and pathGlobMatches. The first
 * table stays within one name; the second checks how parts between slashes are paired, so a
 * failure in the second alone points at the handling of parts rather than of bytes.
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
  // In the row with the long run of "a", no "b" ever comes, so the match fails after retries from
  // the latest "*" alone; going back to the earlier ones too would multiply the work.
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
  for (const Case& c : cases)
    EXPECT_EQ(globMatches(c.pattern, c.name), c.matches) << c.pattern << " on " << c.name;
}

TEST(PathGlobMatchesTest, PartByPartWithDoubleStarForAnyFolders) {
  struct Case {
    std::string pattern, path;
    bool matches;
  };
  const std::vector<Case> cases = {
      {"sub/*.pas", "sub/x.pas", true},
      {"sub/*.pas", "sub/deep/x.pas", false},  // "*" takes no "/"
      {"sub/*.pas", "x.pas", false},
      {"**/*.pas", "x.pas", true},  // no folder at all
      {"**/*.pas", "a/b/c/x.pas", true},
      {"src/**", "src/a/x.pas", true},
      {"src/**", "other/x.pas", false},
      {"a/**/b", "a/b", true},
      {"a/**/b", "a/x/y/b", true},
      {"a/**/b", "a/x/y/c", false},
      {"a/**/**/b", "a/b", true},
      {"*/x", "a/b/x", false},
      {"vendor", "vendor", true},
      {"a/[bc]?/x", "a/cd/x", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pathGlobMatches(c.pattern, c.path), c.matches) << c.pattern << " " << c.path;
}

}  // namespace
}  // namespace recase
