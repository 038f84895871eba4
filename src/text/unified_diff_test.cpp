#include "text/unified_diff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace recase {
namespace {

TEST(UnifiedDiffTest, WritesHunksWithContext) {
  struct Case {
    std::string oldText, newText, diff;
  };
  const std::vector<Case> cases = {
      {"a\nb\n", "a\nb\n", ""},
      {"a\nb\nc\n", "a\nB\nc\n", "--- a/f\n+++ b/f\n@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n"},
      // Changes farther apart than twice the context are hunks of their own.
      {"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n", "X\n2\n3\n4\n5\n6\n7\n8\n9\nY\n",
       "--- a/f\n+++ b/f\n@@ -1,4 +1,4 @@\n-1\n+X\n 2\n 3\n 4\n"
       "@@ -7,4 +7,4 @@\n 7\n 8\n 9\n-10\n+Y\n"},
      // Twice the context or less between them: one hunk.
      {"1\n2\n3\n4\n5\n6\n7\n8\n", "X\n2\n3\n4\n5\n6\n7\nY\n",
       "--- a/f\n+++ b/f\n@@ -1,8 +1,8 @@\n-1\n+X\n 2\n 3\n 4\n 5\n 6\n 7\n-8\n+Y\n"},
      {"end", "END",
       "--- a/f\n+++ b/f\n@@ -1,1 +1,1 @@\n-end\n\\ No newline at end of file\n"
       "+END\n\\ No newline at end of file\n"},
      // Lines set apart: a CR alone became CR LF, so the lines no longer pair.
      {"a\rb\nc\n", "a\r\nb\nc\n", "--- a/f\n+++ b/f\n@@ -1,2 +1,3 @@\n-a\rb\n+a\r\n+b\n c\n"},
      {"", "x\n", "--- a/f\n+++ b/f\n@@ -0,0 +1,1 @@\n+x\n"},
      {"x\ny\n", "x\n", "--- a/f\n+++ b/f\n@@ -1,2 +1,1 @@\n x\n-y\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(unifiedDiff("f", c.oldText, c.newText), c.diff) << c.oldText << " -> " << c.newText;
}

TEST(UnifiedDiffTest, StaysLinearWhenLinesDoNotPair) {
  // Every other line split in two: far more changes than the search looks for, so the middle is
  // taken out and put in whole, which is still a diff that applies.
  std::string oldText, newText;
  for (int i = 0; i < 20000; ++i) {
    oldText += "line " + std::to_string(i) + (i % 2 == 0 ? "\r" : "") + "\n";
    newText += "line " + std::to_string(i) + (i % 2 == 0 ? "\r\n" : "") + "\n";
  }
  const std::string diff = unifiedDiff("f", oldText, newText);
  EXPECT_EQ(diff.rfind("--- a/f\n+++ b/f\n@@ -1,20000 +1,30000 @@\n", 0), 0u) << diff.substr(0, 80);
}

// A name with a control byte is one quoted line, as the diff writes it; any other stays as it is.
TEST(ShownNameTest, QuotesOnlyNamesThatWouldNotBeOneLine) {
  struct Case {
    std::string name, shown;
  };
  const std::vector<Case> cases = {
      {"src/a.pas", "src/a.pas"},
      {"my file.pas", "my file.pas"},
      {"caf\xC3\xA9.pas", "caf\xC3\xA9.pas"},
      {"a\\b\"c.pas", "a\\b\"c.pas"},
      {"\x1B[2Jx.pas", "\"\\033[2Jx.pas\""},
      {"two\nlines\r.pas", "\"two\\nlines\\r.pas\""},
      {"caf\xC3\xA9\t.pas", "\"caf\\303\\251\\t.pas\""},
      {"\"quoted\".pas", "\"\\\"quoted\\\".pas\""},
      {"/abs/\x7F.pas", "\"/abs/\\177.pas\""},
  };
  for (const Case& c : cases) EXPECT_EQ(shownName(c.name), c.shown) << c.shown;
}

}  // namespace
}  // namespace recase
