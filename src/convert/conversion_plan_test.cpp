#include "convert/conversion_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/reference_tables.h"

namespace recase {
namespace {

using testing_support::dictionaryOf;
using testing_support::Pairs;
using testing_support::Words;

// Each table goes the fastest way that gives the line path's output: the blocks only where the
// pairs' order cannot matter, the walk by events only where the classifier has room for every
// end marker, the quick line scan only where no marker can begin inside an identifier.
TEST(ConversionPlanTest, ChoosesTheFastestPathThatTheTableAllows) {
  using enum ConversionPath;
  const Pairs pascal = {{"{", "}"}, {"(*", "*)"}, {"'", "'"}, {"//", ""}};
  Pairs five = pascal;
  five.push_back({"\"", "\""});
  struct Case {
    Pairs pairs;
    ConversionPath path;
    ScanMode mode = ScanMode::SingleByte;
    TextMode textMode = TextMode::Dos;
    Build build = Build::Fast;
  };
  const std::vector<Case> cases = {
      {{}, BlocksByEvents},
      {pascal, BlocksByEvents},
      {pascal, BlocksByEvents, ScanMode::ShiftJis, TextMode::Unix},
      {pascal, LinesStepByStep, ScanMode::SingleByte, TextMode::Dos, Build::Plain},
      {{}, LinesStepByStep, ScanMode::SingleByte, TextMode::Unix, Build::Plain},
      {five, Blocks},                                  // no bits left for the line end
      {{{"/*", "*/"}, {"//", ""}}, Blocks},            // two start markers begin with one byte
      {{{"/a", "a/"}}, Blocks},                        // an identifier byte in a start marker
      {{{"{{{{{{{{{", "}"}}, Blocks},                  // longer than a word
      {{{"\x81{", "}"}}, BlocksByEvents},              // a lead byte is a byte here
      {{{"\x81{", "}"}}, Blocks, ScanMode::ShiftJis},  // and leads in Shift-JIS
      {{{"(", ")"}, {"(*", "*)"}}, LinesQuickScan},    // one begins the other
      {{{"{", "}"}, {"{", "x"}}, LinesQuickScan},      // the same twice
      {{{"\r", ""}}, LinesQuickScan},                  // holds a line end
      {{{"{", "\n}"}}, LinesQuickScan, ScanMode::SingleByte, TextMode::Unix},
      {{{"rem", ""}}, LinesStepByStep},  // may begin inside an identifier
      {{{"", "x"}}, LinesStepByStep},    // begins anywhere
      {{{"(", ")"}, {"(*", "*)"}},
       LinesStepByStep,
       ScanMode::SingleByte,
       TextMode::Dos,
       Build::Plain},
  };
  for (const Case& c : cases) {
    const CommentTable comments = dictionaryOf(c.pairs, {}, {}).comments;
    // The same table with a region kind goes by lines, by the kinds, in any build.
    CommentTable withKind = comments;
    if (withKind.count < kMaxCommentPairs) {
      withKind.pairs[++withKind.count].kind = PairKind::LineStart;
      withKind.pairs[withKind.count].start.assign("#");
      EXPECT_EQ(planConversion(withKind, c.mode, c.textMode, c.build).path, LinesByRegionKinds);
    }
    const ConversionPlan plan = planConversion(comments, c.mode, c.textMode, c.build);
    std::string pairs;
    for (const auto& [start, end] : c.pairs) pairs += "[" + start + " " + end + "]";
    EXPECT_EQ(plan.path, c.path) << pairs << " build " << static_cast<int>(c.build);
    EXPECT_EQ(plan.mode, c.mode) << pairs;
    EXPECT_EQ(plan.textMode, c.textMode) << pairs;
    if (!plan.byBlocks()) {
      EXPECT_EQ(planLines(comments, c.mode, c.build).path, c.path) << pairs;
    }
  }
}

// Region kinds go by blocks that check them only where plain pairs in their place give the same
// bytes but at places the walk meets: nesting and line-bounded pairs, in single-byte text.
TEST(ConversionPlanTest, ChecksOnlyTheKindsThatPlainPairsStandFor) {
  using enum ConversionPath;
  const Words pascal = {" nest { }", " nest (* *) off", " bounded ' '", "// ",
                        " mode on {$mode fpc"};
  struct Case {
    Words lines;
    bool checks;
    ScanMode mode = ScanMode::SingleByte;
    Build build = Build::Fast;
  };
  const std::vector<Case> cases = {
      {pascal, true},
      {pascal, false, ScanMode::ShiftJis},
      {pascal, false, ScanMode::SingleByte, Build::Plain},
      {{" bounded ' ' &"}, false},               // a continuation marker
      {{" line-start # "}, false},               // no plain pair stands for these
      {{" tagged $~$ $~$"}, false},              //
      {{" tagged $~$ $~$", " body AS"}, false},  // code bodies are known by lines alone
      {{" nest { }", " nest {{ }}"}, false},     // one begins the other
      {{" nest {a }"}, false},                   // an identifier byte in the opening
  };
  for (const Case& c : cases) {
    const CommentTable comments = testing_support::dictionaryOfLines(c.lines, {}, {}).comments;
    ASSERT_TRUE(hasRegionKinds(comments));
    for (const TextMode textMode : {TextMode::Dos, TextMode::Unix}) {
      const ConversionPlan plan = planConversion(comments, c.mode, textMode, c.build);
      EXPECT_EQ(plan.checksKinds, c.checks) << c.lines[0];
      EXPECT_EQ(plan.path, c.checks ? BlocksByEvents : LinesByRegionKinds) << c.lines[0];
    }
  }
}

// The blocks take the widest vector code asked for that the processor runs.
TEST(ConversionPlanTest, TakesAVectorCodeThisProcessorRuns) {
  const CommentTable comments = dictionaryOf({{"{", "}"}}, {}, {}).comments;
  for (const VectorCode code :
       {VectorCode::Portable, VectorCode::Sse2, VectorCode::Avx2, VectorCode::Avx512}) {
    const ConversionPlan plan =
        planConversion(comments, ScanMode::SingleByte, TextMode::Dos, Build::Fast, code);
    EXPECT_EQ(plan.code, std::min(code, widestVectorCode())) << static_cast<int>(code);
  }
  EXPECT_EQ(planConversion(comments, ScanMode::SingleByte, TextMode::Dos, Build::Fast).code,
            widestVectorCode());
}

}  // namespace
}  // namespace recase
