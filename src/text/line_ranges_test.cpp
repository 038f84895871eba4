/*
 * Checks parseLineRange on a table of accepted and refused texts, then runs one made-up git diff
 * through changedLinesOfDiff and asks inRanges about the result. The diff packs several files
 * together, so it also shows that state left by one file does not leak into the next.
 */
#include "text/line_ranges.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace recase {
namespace {

TEST(LineRangeTest, ParsesARangeOrOneLine) {
  struct Case {
    std::string text;
    std::size_t first, last;  // 0: refused
  };
  const std::vector<Case> cases = {
      {"3:7", 3, 7},  {"5", 5, 5},     {"4:4", 4, 4},  {"0:3", 0, 0},
      {"7:3", 0, 0},  {"", 0, 0},      {"a:b", 0, 0},  {"1:", 0, 0},
      {"+1:2", 0, 0}, {"1:2:3", 0, 0}, {"-1:2", 0, 0}, {"99999999999999999999999:1", 0, 0},
  };
  // Zero can mark a refusal because a valid range starts at 1 or later.
  for (const Case& c : cases) {
    const std::optional<LineRange> range = parseLineRange(c.text);
    if (c.first == 0) {
      EXPECT_FALSE(range) << c.text;
    } else {
      // Must be an ASSERT: the lines below dereference the range.
      ASSERT_TRUE(range) << c.text;
      EXPECT_EQ(range->first, c.first) << c.text;
      EXPECT_EQ(range->last, c.last) << c.text;
    }
  }
}

TEST(LineRangeTest, ReadsTheAddedLinesOfAGitDiff) {
  const std::string diff =
      "diff --git a/a.pas b/a.pas\n"
      "index 1..2 100644\n"
      "--- a/a.pas\n"
      "+++ b/a.pas\n"
      "@@ -2 +2 @@ x\n"
      "-old\n"
      "+new\n"
      "@@ -5,0 +6,3 @@\n"  // three lines put in
      "+a\n+b\n+c\n"
      "@@ -9,2 +11,0 @@\n"  // only taken out
      "-x\n-y\n"
      "diff --git a/gone.pas b/gone.pas\n"
      "--- a/gone.pas\n"
      "+++ /dev/null\n"
      "@@ -1 +0,0 @@\n"
      "-z\n"
      "diff --git \"a/t\\tab\\303\\251.pas\" \"b/t\\tab\\303\\251.pas\"\n"
      "--- /dev/null\n"
      "+++ \"b/t\\tab\\303\\251.pas\"\n"
      "@@ -0,0 +1,2 @@\n"
      "+@@ -1 +1 @@\n"  // a line that looks like a hunk header is content
      "++++ b/x\n"      // and so is one that looks like a name
      "diff --git a/b.pas b/b.pas\n"
      "--- a/b.pas\n"
      "+++ b/b.pas\t\n"  // git ends a name with a space with a tab; so here
      "@@ -1 +1 @@\n"
      "-x\n"
      "+y\n"
      "\\ No newline at end of file\n";
  const auto changed = changedLinesOfDiff(diff);
  // Three names for four files, as the deleted gone.pas has no new side.
  ASSERT_EQ(changed.size(), 3u);
  // The lookup by "b.pas" also proves that the tab ending the name was dropped, since at() throws
  // for a missing key.
  EXPECT_EQ(changed.at("b.pas").size(), 1u);
  const auto& a = changed.at("a.pas");
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0].first, 2u);
  EXPECT_EQ(a[0].last, 2u);
  EXPECT_EQ(a[1].first, 6u);
  EXPECT_EQ(a[1].last, 8u);
  // The key is the unquoted name: "\t" became a tab, and "\303\251" the bytes 0xC3 and 0xA9.
  const auto& t = changed.at("t\tab\xC3\xA9.pas");
  // A single range shows that the added line holding "@@ -1 +1 @@" opened no hunk of its own.
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].last, 2u);
  // The ranges are 2 to 2 and 6 to 8, so 7 lies inside the second and 5 in the gap between them.
  EXPECT_TRUE(inRanges(a, 7));
  EXPECT_FALSE(inRanges(a, 5));
}

}  // namespace
}  // namespace recase
