/*
 * Checks addRegionLine through the CommentTable it fills and the exact refusal texts it returns.
 * The first test runs a list of single lines, each against a fresh table, while the other two
 * build up one table over several calls, since directives depend on earlier pairs and the limits
 * on how much is stored. The refusal strings are compared whole, so rewording one in the parser
 * means changing it here too.
 */
#include "dictionary/region_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace recase {
namespace {

// Each taken line must give exactly one pair with the expected fields, and each refused line must
// leave the pair count at 0.
TEST(RegionLinesTest, TakesEachKindAndRefusesMalformedLines) {
  struct Case {
    std::string line;
    std::string refusal = {};  // empty: taken
    PairKind kind = PairKind::Plain;
    // `more`: the continuation, the tag bytes, or the bytes that bar an end word
    std::string start = {}, end = {}, more = {};
  };
  // Spaces at the end of a line matter here: " nest {" has one field and fails the field count,
  // while " nest { " has a second, empty one and gets as far as the missing end marker. The runs
  // of 33 bytes are one over the limit. The " mode off" line is well-formed and is refused because
  // its fresh table holds no nesting pair.
  const std::vector<Case> cases = {
      {" nest { }", "", PairKind::Nesting, "{", "}"},
      {" nest { } off", "", PairKind::Nesting, "{", "}"},
      {" bounded ' ' &", "", PairKind::LineBounded, "'", "'", "&"},
      {" bounded ' '", "", PairKind::LineBounded, "'", "'"},
      {" line-start \\ ", "", PairKind::LineStart, "\\", ""},
      {" line-start C", "", PairKind::LineStart, "C", ""},
      {" tagged $~$ $~$", "", PairKind::Tagged, "$", "$"},
      {" tagged [~[ ]~] =", "", PairKind::Tagged, "[", "]", "="},
      {" word asm end", "", PairKind::Word, "asm", "end"},
      {" word asm end @.", "", PairKind::Word, "asm", "end", "@."},
      {" word asm {", "a word pair's markers are two words of identifier bytes"},
      {" word asm end @x", "the bytes that bar an end word are no identifier bytes"},
      {" word asm end ", "the bytes that bar an end word are no identifier bytes"},
      {" word asm end @ x", "\"word\" takes a start marker, an end marker and one field more"},
      {" nest {", "\"nest\" takes a start marker, an end marker and one field more"},
      {" nest { } on", "after a nesting pair's markers only \"off\""},
      {" nest { ", "a nesting pair needs an end marker"},
      {" bounded  '", "the start marker is empty"},
      {" tagged $$ $~$", "a tagged pair's markers hold one \"~\" each, where the tag stands"},
      {" tagged ~$ $~$", "a tagged pair's markers begin before the tag"},
      {" nest " + std::string(33, '{') + " }", "a marker of more than 32 bytes"},
      {" mode off {$mode delphi",
       "no nesting pair before it has a start marker that begins the directive"},
      {" mode maybe {$mode delphi", "\"mode\" takes \"on\" or \"off\" and the directive's text"},
      {" nesting { }",
       "the kind is none of nest, bounded, line-start, tagged, word, mode and body"},
      {" body", "\"body\" takes one word of at most 32 identifier bytes"},
      {" body AS DO", "\"body\" takes one word of at most 32 identifier bytes"},
      {" body " + std::string(33, 'A'), "\"body\" takes one word of at most 32 identifier bytes"},
  };
  for (const Case& c : cases) {
    // A new table for each case keeps pairs of earlier lines from counting or from matching the
    // directive.
    CommentTable table;
    EXPECT_EQ(addRegionLine(c.line, table), c.refusal) << c.line;
    if (!c.refusal.empty()) {
      EXPECT_EQ(table.count, 0) << c.line;
      continue;
    }
    // An assertion rather than an expectation, so that pair 1 is not examined unless it was
    // stored.
    ASSERT_EQ(table.count, 1) << c.line;
    const CommentPair& pair = table.pairs[1];
    EXPECT_EQ(pair.kind, c.kind) << c.line;
    EXPECT_EQ(pair.start.view(), c.start) << c.line;
    EXPECT_EQ(pair.end.view(), c.end) << c.line;
    // The third field lands in a different member for each kind. Nesting and line-start pairs fall
    // to the continuation, which must then be empty.
    EXPECT_EQ(pair.kind == PairKind::Tagged ? pair.tagBytes.view()
              : pair.kind == PairKind::Word ? pair.barredBefore.view()
                                            : pair.continuation.view(),
              c.more)
        << c.line;
    // Of the taken lines just this one may set nests; " nest { } off" and the pairs of other kinds
    // must leave it false.
    EXPECT_EQ(pair.nests, c.line == " nest { }") << c.line;
  }
  EXPECT_TRUE(isRegionLine(" nest"));
  // A space followed by something that is no kind must not pass for a region line.
  EXPECT_FALSE(isRegionLine(" }"));  // as ever, no pair at all
  EXPECT_FALSE(isRegionLine("nest { }"));
}

// A directive names the first nesting pair whose start marker begins it; the table's room is
// kept.
TEST(RegionLinesTest, TakesDirectivesForTheirPair) {
  CommentTable table;
  ASSERT_EQ(addRegionLine(" nest (* *)", table), "");
  ASSERT_EQ(addRegionLine(" nest { }", table), "");
  ASSERT_EQ(addRegionLine(" mode off {$mode delphi", table), "");
  ASSERT_EQ(addRegionLine(" mode on {$MODE objfpc}", table), "");
  ASSERT_EQ(table.directiveCount, 2);
  // "{$mode delphi" does not begin with "(*", so the search passes pair 1 and settles on pair 2.
  EXPECT_EQ(table.directives[0].pair, 2);
  EXPECT_FALSE(table.directives[0].nests);
  EXPECT_TRUE(table.directives[1].nests);
  EXPECT_EQ(table.directives[1].text.view(), "{$MODE objfpc}");
  // Two pairs are stored already, so eight more fill the ten places; the same line serves each
  // time because repeats are accepted. The two directives take none of these places.
  for (int i = 2; i < kMaxCommentPairs; ++i) ASSERT_EQ(addRegionLine(" nest < >", table), "");
  EXPECT_EQ(addRegionLine(" nest < >", table), "more than 10 comment pairs");
}

// Body words take no pair of the table, and no more than its room.
TEST(RegionLinesTest, TakesBodyWords) {
  CommentTable table;
  ASSERT_EQ(addRegionLine(" body AS", table), "");
  ASSERT_EQ(addRegionLine(" body do", table), "");
  EXPECT_EQ(table.count, 0);
  ASSERT_EQ(table.bodyWordCount, 2);
  // The word is kept as written, not upper-cased.
  EXPECT_EQ(table.bodyWords[1].view(), "do");
  // Body words alone, without a single pair, are enough for this to be true.
  EXPECT_TRUE(hasRegionKinds(table));
  // Starts at 2 for the words already stored, so the table is exactly full before the refused
  // line.
  for (int i = 2; i < kMaxBodyWords; ++i) ASSERT_EQ(addRegionLine(" body X", table), "");
  EXPECT_EQ(addRegionLine(" body Y", table), "more than 10 body words");
}

}  // namespace
}  // namespace recase
