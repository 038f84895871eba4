#include "convert/run_converter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "testing/random_text.h"
#include "testing/reference_conversion.h"
#include "testing/reference_tables.h"

namespace recase {
namespace {

using namespace testing_support;

std::string joined(const Words& lines) {
  std::string text;
  for (const std::string& line : lines) text += "[" + line + "]";
  return text;
}

// Pieces converted at once, runs of lines and parts of lines, give what the lines converted one
// by one by the literal steps give, with the region state carried from piece to piece.
TEST(RunConverterTest, ConvertsRunsOfLinesAsLineByLine) {
  const std::string alphabet = "aAbB_1 {}'/*()\\\x81\x95\x5C\xE0\r\n\r\n";
  const std::string markerBytes =
      "{}'/*()\x81\x95\x5C\xE0"
      "aB";
  const Words keywords = {"ab", "B", "a1", "Ba_"};
  const Words idents = {"AB", "bA", "_b", "A"};
  testing_support::RandomText random(20261220);
  const std::vector<VectorCode> codes = usableVectorCodes();
  int rounds = 0;
  for (const ScanMode mode : {ScanMode::SingleByte, ScanMode::ShiftJis}) {
    for (const TextMode textMode : {TextMode::Dos, TextMode::Unix}) {
      for (int round = 0; round < 1500; ++round) {
        Pairs pairs(1 + random.pick(3));
        for (auto& [start, end] : pairs) {
          // Now and then a start marker longer than a word, which is compared otherwise.
          start = random.text(markerBytes, round % 8 == 0 ? 11 : 2);
          if (start.empty() || isIdentByte(start[0])) start.insert(0, "{");
          end = random.text(markerBytes, 2);
        }
        CompiledDictionary mine = dictionaryOf(pairs, keywords, idents);
        // Each vector code in turn: the widest lists and looks up the tokens in its own way.
        const ConversionPlan plan =
            planConversion(mine.comments, mode, textMode, Build::Fast,
                           codes[static_cast<std::size_t>(round) % codes.size()]);
        if (!plan.byBlocks()) continue;  // a marker begins another
        const SpellingIndex index(mine);
        const RunConverter converter(mine.comments, index, plan);
        ++rounds;
        ReferenceConverter reference(mine, mode);
        // Random bytes with the markers, whole or cut short, strewn in: a long marker is seldom
        // met by chance.
        std::string input;
        const std::size_t length = random.pick(round % 10 == 0 ? 3000 : 200);
        while (input.size() < length) {
          if (random.pick(5) == 0) {
            const auto& [start, end] = pairs[random.pick(pairs.size() - 1)];
            const std::string& marker = random.pick(1) == 0 ? start : end;
            input += marker.substr(0, marker.size() - random.pick(1));
          } else {
            input += random.text(alphabet, 10);
          }
        }
        std::string want;
        std::vector<std::size_t> lineEnds;  // where each line ends in the input
        // The pair whose region is open after each line (the pairs' order may differ).
        std::vector<std::string> regions;
        auto regionOf = [](const CommentTable& comments, int state) {
          if (state == 0) return std::string("code");
          return std::string(comments.pairs[state].start.view()) + " " +
                 std::string(comments.pairs[state].end.view());
        };
        for (const auto& [line, end] : cutLines(input, textMode)) {
          want += reference.convertLine(line) + end;
          lineEnds.push_back(want.size());
          regions.push_back(regionOf(reference.comments(), reference.state()));
        }
        // Cut into pieces at some line ends and at some places where a line may be cut; every
        // other round the pieces may be read past.
        const bool lastLineEnded = !input.empty() && cutLines(input, textMode).back().second != "";
        std::vector<std::size_t> cuts;  // where each piece ends
        for (std::size_t p = 1; p < input.size(); ++p) {
          const bool atLineEnd = std::find(lineEnds.begin(), lineEnds.end(), p) != lineEnds.end();
          if ((atLineEnd || converter.canCutAfter(input[p - 1])) && random.pick(3) == 0)
            cuts.push_back(p);
        }
        cuts.push_back(input.size());
        std::string got;
        std::size_t from = 0;
        int state = 0;
        for (const std::size_t cut : cuts) {
          std::string run = input.substr(from, cut - from);
          const std::size_t size = run.size();
          const std::size_t readable = round % 2 == 0 ? size : size + 64;
          run.resize(readable, 'a');
          const std::string original = run;
          state = converter.convert(std::span<char>(run.data(), size), readable, state);
          // A piece converted from code text before its state is known, then converted again
          // where that was wrong, comes out as converted from its state, also when only the
          // first few places where regions begin were recorded.
          const std::size_t limit = round % 3 == 0 ? 2 : 1000;
          for (int start = 0; start <= static_cast<int>(pairs.size()); ++start) {
            std::string fromStart = original;
            const int wantState = converter.convert({fromStart.data(), size}, readable, start);
            std::string early = original;
            std::vector<std::size_t> entries;
            const int assumedEnd =
                converter.convertAssumingCode({early.data(), size}, readable, entries, limit);
            ASSERT_LE(entries.size(), limit);
            std::string spent = original;  // converted again in place, of no use afterwards
            const int gotState = converter.repairFromState(
                {early.data(), size}, {spent.data(), size}, readable, start, entries, assumedEnd);
            ASSERT_TRUE(early == fromStart) << "round " << round << " from state " << start;
            ASSERT_EQ(gotState, wantState) << "round " << round << " from state " << start;
          }
          got += run.substr(0, size);
          from = cut;
          // The state after each whole line (a region whose end marker is empty stays open
          // at the end of an input whose last line has no line end).
          const auto line = std::find(lineEnds.begin(), lineEnds.end(), cut);
          if (line != lineEnds.end() && (cut < input.size() || lastLineEnded)) {
            const auto n = static_cast<std::size_t>(line - lineEnds.begin());
            ASSERT_EQ(regionOf(mine.comments, state), regions[n])
                << "round " << round << " at " << cut;
          }
        }
        ASSERT_EQ(got, want) << "mode " << static_cast<int>(mode) << " text "
                             << static_cast<int>(textMode) << " round " << round;
      }
    }
  }
  EXPECT_GT(rounds, 3000);  // most tables have no marker beginning another
}

// A piece of many tokens, as a block of the input is: the tokens are looked up in batches, and a
// token that reaches a window's end when a batch is looked up waits for its end. Every shift of
// the text against the windows, with room to read past the piece and without; in Shift-JIS with
// double-byte characters whose trail bytes are identifier bytes, markers or lead bytes, so that
// some lead byte ends a window.
TEST(RunConverterTest, ConvertsPiecesOfManyTokens) {
  CompiledDictionary dictionary =
      dictionaryOf({{"{", "}"}}, {"Begin", "eNd", "x"}, {"LongerIdentifier"});
  const SpellingIndex index(dictionary);
  for (const ScanMode mode : {ScanMode::SingleByte, ScanMode::ShiftJis}) {
    for (const VectorCode code : usableVectorCodes()) {
      const RunConverter converter(
          dictionary.comments, index,
          planConversion(dictionary.comments, mode, TextMode::Unix, Build::Fast, code));
      testing_support::RandomText random(7);
      std::vector<std::string> words = {
          "begin", "END", "x", "X", "y", "longeridentifier", "longeridentifierz", "{x}"};
      if (mode == ScanMode::ShiftJis)
        words.insert(words.end(), {"\x81x", "\x95{end", "\xE0\x81\x81x", "{\x81}end}", "\x81\x81"});
      std::string text;
      while (text.size() < 40000) text += words[random.pick(words.size() - 1)] + " ";
      ReferenceConverter reference(dictionary, mode);
      const std::string want = reference.convertLine(text);
      for (std::size_t shift = 0; shift < 64; ++shift) {
        for (const std::size_t room : {std::size_t{0}, std::size_t{64}}) {
          std::string piece = std::string(shift, ' ') + text;
          const std::size_t size = piece.size();
          piece.resize(size + room, 'x');
          converter.convert({piece.data(), size}, size + room, 0);
          ASSERT_EQ(piece.substr(shift, text.size()), want)
              << "mode " << static_cast<int>(mode) << " code " << static_cast<int>(code)
              << " shift " << shift << " room " << room;
        }
      }
    }
  }
}

// A region that goes on over whole windows is passed over to the next byte that may end it; in
// Shift-JIS that byte may be the trail byte of a run of lead bytes before it, even across the
// window's start, and the run's length tells.
TEST(RunConverterTest, PassesOverLongRegionsInShiftJis) {
  CompiledDictionary dictionary = dictionaryOf({{"{", "}"}, {"//", ""}}, {"End"}, {});
  const SpellingIndex index(dictionary);
  const RunConverter converter(
      dictionary.comments, index,
      planConversion(dictionary.comments, ScanMode::ShiftJis, TextMode::Unix, Build::Fast));
  for (std::size_t leads = 0; leads <= 4; ++leads) {
    for (std::size_t at = 190; at <= 194; ++at) {  // where the first "}" stands, about 3 * 64
      std::string text = "end {" + std::string(at - 5 - leads, 'a') + std::string(leads, '\x81');
      text += "} end } end // x\x81\nend";
      ReferenceConverter reference(dictionary, ScanMode::ShiftJis);
      std::string want;
      for (const auto& [line, end] : cutLines(text, TextMode::Unix))
        want += reference.convertLine(line) + end;
      std::string got = text;
      converter.convert({got.data(), got.size()}, got.size(), 0);
      EXPECT_EQ(got, want) << leads << " lead bytes, \"}\" at " << at;
    }
  }
}

// Where the blocks take nesting and line-bounded pairs as plain pairs, every text they convert
// otherwise than the kinds' literal steps is reported (diverged); one that is not comes out as
// those steps give it, with the mode its last directive sets, also in two pieces, the second
// converted as if it began in code text and repaired.
TEST(RunConverterTest, ReportsEveryPlaceWhereTheKindsMayDiffer) {
  const std::string alphabet = "aAbB_1 {}'/*()$\r\n\r\n\n";
  const std::string markerBytes = "{}'/*()$";
  const Words keywords = {"ab", "B", "a1", "Ba_"};
  const Words idents = {"AB", "bA", "_b", "A"};
  testing_support::RandomText random(20261230);
  const std::vector<VectorCode> codes = usableVectorCodes();
  int stood = 0, diverged = 0;
  for (const TextMode textMode : {TextMode::Dos, TextMode::Unix}) {
    for (int round = 0; round < 6000; ++round) {
      Words list;
      std::vector<std::string> nestStarts, strewn;
      for (std::size_t i = 0, n = 1 + random.pick(3); i < n; ++i) {
        std::string start = random.text(markerBytes, 2), end = random.text(markerBytes, 2);
        if (start.empty()) start = "{";
        if (end.empty()) end = "}";
        strewn.insert(strewn.end(), {start, end});
        switch (random.pick(3)) {
          case 0:
            list.push_back(start + " " + (random.pick(3) == 0 ? "" : end));
            break;
          case 1:
            list.push_back(" nest " + start + " " + end + (random.pick(2) == 0 ? " off" : ""));
            nestStarts.push_back(start);
            break;
          default:
            list.push_back(" bounded " + start + " " + end);
        }
      }
      // Now and then a word pair, its words strewn in either case.
      // Now and then a word pair, its words strewn in either case, and bytes that bar its end
      // word right after them.
      if (random.pick(1) == 0) {
        list.push_back(random.pick(1) == 0 ? " word ab b" : " word ab b $*");
        strewn.insert(strewn.end(), {" ab ", " AB ", " b ", " B\n", "(aB)", "$b ", "*B\n"});
      }
      for (const std::string& start : nestStarts) {
        const std::string text = start + "$" + random.text("aB", 2);
        list.push_back(std::string(" mode ") + (random.pick(1) == 0 ? "on " : "off ") + text);
        strewn.push_back(text);
        std::string other = text;  // in the other case
        for (char& c : other) c = c == 'a' ? 'A' : c == 'B' ? 'b' : c;
        strewn.push_back(other);
      }
      const CompiledDictionary d = dictionaryOfLines(list, keywords, idents);
      const ConversionPlan plan =
          planConversion(d.comments, ScanMode::SingleByte, textMode, Build::Fast,
                         codes[static_cast<std::size_t>(round) % codes.size()]);
      if (!plan.checksKinds) continue;  // a marker begins another
      const SpellingIndex index(d);
      const RunConverter converter(d.comments, index, plan);

      std::string input;
      const std::size_t length = random.pick(round % 10 == 0 ? 2000 : 150);
      // Now and then a long stretch of blanks: a region that holds one is passed over by its
      // next candidate place.
      while (input.size() < length)
        input += random.pick(30) == 0  ? std::string(100 + random.pick(200), ' ')
                 : random.pick(3) == 0 ? strewn[random.pick(strewn.size() - 1)]
                                       : random.text(alphabet, 4);
      // The literal steps, and the mode they are in after the first `split` lines.
      const auto lines = cutLines(input, textMode);
      const std::size_t split = random.pick(lines.empty() ? 0 : lines.size() - 1);
      ReferenceConverter reference(d, ScanMode::SingleByte);
      // The state as the blocks number it: inside a word region, the region open in it.
      auto stateOf = [](const ReferenceConverter& r) {
        return r.inner() != 0 ? RunConverter::kInWordRegion + r.inner() : r.state();
      };
      std::string want;
      std::size_t splitAt = 0;
      int splitState = 0;
      std::vector<bool> splitNests(kMaxCommentPairs + 1);
      for (std::size_t n = 0; n <= lines.size(); ++n) {
        if (n == split) {
          splitAt = want.size();
          splitState = stateOf(reference);
          for (int k = 1; k <= d.comments.count; ++k) splitNests[k] = reference.nests(k);
        }
        if (n < lines.size()) want += reference.convertLine(lines[n].first) + lines[n].second;
      }
      auto nestsBy = [&](const RunConverter::KindFacts& facts, int k) {
        if (facts.directive < 0) return d.comments.pairs[k].nests;
        return d.comments.directives[static_cast<std::size_t>(facts.directive)].nests;
      };
      const std::string where = "list " + joined(list) + " input " + input;

      std::string whole = input + std::string(64, ' ');
      RunConverter::KindFacts facts;
      const int end = converter.convert({whole.data(), input.size()}, whole.size(), 0, &facts);
      if (facts.diverged) {
        ++diverged;
        continue;
      }
      ++stood;
      ASSERT_EQ(whole.substr(0, input.size()), want) << where;
      // A region that its line's end closes stays open at the end of a text without one.
      const bool endsLine = lines.empty() || !lines.back().second.empty();
      if (endsLine) {
        ASSERT_EQ(end, stateOf(reference)) << where;
      }
      for (int k = 1; k <= d.comments.count; ++k) {
        if (d.comments.pairs[k].kind == PairKind::Nesting) {
          ASSERT_EQ(nestsBy(facts, k), reference.nests(k)) << where;
        }
      }

      // The second piece, by the pass that assumes code text and its repair.
      std::string first = input.substr(0, splitAt) + std::string(64, ' ');
      RunConverter::KindFacts firstFacts;
      ASSERT_EQ(converter.convert({first.data(), splitAt}, first.size(), 0, &firstFacts),
                splitState)
          << where;
      ASSERT_FALSE(firstFacts.diverged) << where;
      std::string original = input.substr(splitAt) + std::string(64, ' ');
      std::string converted = original;
      const std::size_t size = input.size() - splitAt;
      std::vector<std::size_t> entries;
      RunConverter::KindFacts secondFacts;
      const int assumedEnd = converter.convertAssumingCode(
          {converted.data(), size}, converted.size(), entries, 4, &secondFacts);
      const int after =
          converter.repairFromState({converted.data(), size}, {original.data(), size},
                                    original.size(), splitState, entries, assumedEnd, &secondFacts);
      // The pass that assumed code text may have met places in what was no region.
      if (secondFacts.diverged) continue;
      ASSERT_EQ(converted.substr(0, size), want.substr(splitAt)) << where;
      if (endsLine) {
        ASSERT_EQ(after, stateOf(reference)) << where;
      }
      for (int k = 1; k <= d.comments.count; ++k) {
        if (d.comments.pairs[k].kind != PairKind::Nesting) continue;
        ASSERT_EQ(nestsBy(firstFacts, k), splitNests[k]) << where;
        ASSERT_EQ(secondFacts.directive >= 0 ? nestsBy(secondFacts, k) : splitNests[k],
                  reference.nests(k))
            << where;
      }
    }
  }
  EXPECT_GT(stood, 1000) << diverged << " diverged";
  EXPECT_GT(diverged, 1000) << stood << " stood";
}

// The places checked, near a region's start and far into it (past windows that nothing else
// in them stops at), and the texts around them that need none.
TEST(RunConverterTest, FindsThePlacesNearAndFar) {
  const CompiledDictionary d = dictionaryOfLines(
      {" nest { }", " nest (* *)", " bounded ' '", "// ", " mode off {$mode tp"}, {"end"}, {});
  const SpellingIndex index(d);
  const std::string far(300, ' ');
  const std::vector<std::pair<std::string, bool>> cases = {
      {"{ { } END }", true},
      {"{" + far + "{" + far + "} END }", true},
      {"(* (* *) END *)", true},
      {"(*" + far + "(*" + far + "*) END *)", true},
      {"'a\nEND '", true},
      {"'" + far + "\n" + far + "END '", true},
      {"{ a } END { b }", false},
      {"{" + far + "} END (*" + far + "*) '" + far + "'", false},
      {"{ ' (* } '{' (*{'*)", false},
      {"// '{ (*\n'{'", false},
      {"{$MODE TP} { { } END }", true},
  };
  for (const TextMode textMode : {TextMode::Dos, TextMode::Unix}) {
    const ConversionPlan plan = planConversion(d.comments, ScanMode::SingleByte, textMode);
    ASSERT_TRUE(plan.checksKinds);
    const RunConverter converter(d.comments, index, plan);
    for (const auto& [text, diverges] : cases) {
      std::string copy = text + std::string(64, ' ');
      RunConverter::KindFacts facts;
      converter.convert({copy.data(), text.size()}, copy.size(), 0, &facts);
      // In DOS text a LF alone is a byte of its line.
      const bool lineEnd = text.find('\n') != std::string::npos;
      EXPECT_EQ(facts.diverged, diverges && !(lineEnd && textMode == TextMode::Dos)) << text;
      EXPECT_EQ(facts.directive, text.starts_with("{$") ? 0 : -1) << text;
    }
  }
}

// The converter keeps its own markers: a table reordered or overwritten after it was made (as
// the line converter reorders its pairs) changes nothing, and state k stays the table's pair k
// as it was.
TEST(RunConverterTest, KeepsTheTableAsItWasMade) {
  CompiledDictionary dictionary = dictionaryOf({{"{", "}"}, {"'", "'"}}, {"end"}, {});
  const SpellingIndex index(dictionary);
  const RunConverter converter(
      dictionary.comments, index,
      planConversion(dictionary.comments, ScanMode::SingleByte, TextMode::Unix, Build::Fast));
  std::swap(dictionary.comments.pairs[1], dictionary.comments.pairs[2]);
  dictionary.comments.pairs[1].start.assign("E");
  std::string text = "END {END} 'END' END '";
  EXPECT_EQ(converter.convert(text, text.size(), 0), 2);
  EXPECT_EQ(text, "end {END} 'END' end '");
  text = "END}x";
  EXPECT_EQ(converter.convert(text, text.size(), 1), 0);
  EXPECT_EQ(text, "END}x");
}

}  // namespace
}  // namespace recase
