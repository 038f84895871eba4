/*
 * Tests the walk over code tokens in two ways: against hand-written tokens with their offsets and
 * lines, and against what real conversions change in random texts. Both collect the visits through
 * one sink, which asks for the line number as each token arrives. The random test turns the visits
 * into an expected output by raising the letters of the visited tokens. It then compares that
 * output with the line conversion and, where the plan allows, with the block conversion.
 */
#include "convert/code_identifiers.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "convert/line_converter.h"
#include "convert/run_converter.h"
#include "testing/random_text.h"
#include "testing/reference_conversion.h"
#include "testing/reference_tables.h"

namespace recase {
namespace {

using namespace testing_support;

struct Visit {
  std::string token;
  std::size_t offset = 0, line = 0;
  friend bool operator==(const Visit&, const Visit&) = default;
};

// The tokens with their lines as LineNumbers counts them.
class Visits : public IdentifierSink {
 public:
  Visits(std::string_view text, TextMode textMode) : lines_(text, textMode) {}
  void identifier(std::string_view token, std::size_t offset) override {
    // Growing offsets are a precondition here: for an offset not beyond the last one counted,
    // lineAt just returns the current line.
    visits.push_back({std::string(token), offset, lines_.lineAt(offset)});
  }
  std::vector<Visit> visits;

 private:
  // Holds only a view of the text, so the text must outlive the sink.
  LineNumbers lines_;
};

std::vector<Visit> walked(const Pairs& pairs, const std::string& text, ScanMode mode,
                          TextMode textMode) {
  // No words are needed, since the walk reads nothing but the comment table.
  const CompiledDictionary d = dictionaryOf(pairs, {}, {});
  Visits visits(text, textMode);
  CodeIdentifiers(d.comments, mode, textMode).walk(text, visits);
  return visits.visits;
}

// The empty end marker makes a // region run to the line end, which itself stays outside the
// region.
const Pairs kPascal = {{"{", "}"}, {"(*", "*)"}, {"'", "'"}, {"//", ""}};

TEST(CodeIdentifiersTest, VisitsTheTokensOfCodeText) {
  // Offsets in `want` count bytes from the start of the text, and lines count from 1. In the last
  // case, had "(" opened the region, it would have closed at the ")" at offset 5, and END at
  // offset 7 would be listed too.
  struct Case {
    std::string what;
    Pairs pairs;
    ScanMode mode;
    TextMode textMode;
    std::string text;
    std::vector<Visit> want;
  };
  const ScanMode kSingle = ScanMode::SingleByte, kDbcs = ScanMode::ShiftJis;
  const TextMode kDos = TextMode::Dos, kUnix = TextMode::Unix;
  // clang-format off
  const std::vector<Case> cases = {
      {"regions skipped, across lines", kPascal, kSingle, kUnix,
       "BEGIN x:=1; {Begin\nEnd} End // end\nwriteln('end')",
       {{"BEGIN", 0, 1}, {"x", 6, 1}, {"1", 9, 1}, {"End", 24, 2}, {"writeln", 35, 3}}},
      {"a LF alone is no line end in DOS text", kPascal, kSingle, kDos,
       "a\nb\r\nc\rd", {{"a", 0, 1}, {"b", 2, 1}, {"c", 5, 2}, {"d", 7, 3}}},
      {"CR LF, CR and LF in Unix text", kPascal, kSingle, kUnix,
       "a\r\nb\rc\nd", {{"a", 0, 1}, {"b", 3, 2}, {"c", 5, 3}, {"d", 7, 4}}},
      {"identifier bytes of a start marker are code", {{"#if", "#endif"}}, kSingle, kUnix,
       "x #if y #endif z", {{"x", 0, 1}, {"if", 3, 1}, {"z", 15, 1}}},
      {"a trail byte begins no token", kPascal, kDbcs, kUnix,
       "\x83\x41\x62 c", {{"b", 2, 1}, {"c", 4, 1}}},
      {"every byte by itself in single-byte", kPascal, kSingle, kUnix,
       "\x83\x41\x62 c", {{"Ab", 1, 1}, {"c", 4, 1}}},
      {"an end marker hidden in a character", {{"{", "\\}"}}, kDbcs, kUnix,
       "{\x95\\} a \\} b", {{"b", 10, 1}}},
      {"marker of identifier bytes, line by line", {{"REM", ""}}, kSingle, kUnix,
       "PREMIUM END\nrem x", {{"PREM", 0, 1}, {"rem", 12, 2}, {"x", 16, 2}}},
      {"the pairs' order starts afresh for the file", {{"(", ")"}, {"(*", "*)"}, {"'", "'"}},
       kSingle, kUnix, "(* a ) END *)\nb", {{"b", 14, 2}}},
  };
  // clang-format on
  for (const Case& c : cases)
    EXPECT_EQ(walked(c.pairs, c.text, c.mode, c.textMode), c.want) << c.what;
}

// The walk against the conversion itself on random texts: a dictionary holds the upper case of
// every run of identifier bytes of the text, which is all in small letters, so the bytes that a
// conversion changes are exactly the letters of the tokens it looks up. Tables that the blocks
// takes are checked against it and against the line conversion, others against the latter.
TEST(CodeIdentifiersTest, VisitsExactlyWhatTheConversionLooksUp) {
  // Small letters only, so that every letter a conversion raises shows up. There is no 0x1A, at
  // which the walk would stop in DOS text.
  const std::string alphabet = "ab_1 {}'/*()\\\x81\x95\x5C\xE0\r\n\r\n";
  // Mostly identifier bytes, for tokens longer than the 64 bytes that the walk looks at at once.
  const std::string wordy = std::string(60, 'a') + "b_1{}'\x81\n";
  // The literal is split before "ab" because a hex escape takes in all hex digits that follow it.
  const std::string markerBytes =
      "{}'/*()\\\x81\x95\xE0"
      "ab";
  testing_support::RandomText random(20261221);
  int byRuns = 0;
  for (const ScanMode mode : {ScanMode::SingleByte, ScanMode::ShiftJis}) {
    for (const TextMode textMode : {TextMode::Dos, TextMode::Unix}) {
      for (int round = 0; round < 1500; ++round) {
        Pairs pairs(random.pick(4));
        for (auto& [start, end] : pairs) {
          start = random.text(markerBytes, 3);
          end = random.text(markerBytes, 2);
        }
        // The two choices are independent, so some rounds combine them: round 10 gets the wordy
        // alphabet and the size 2000.
        std::string input =
            random.text(round % 7 == 3 ? wordy : alphabet, round % 10 == 0 ? 2000 : 120);
        if (textMode == TextMode::Dos) {  // a lone CR would gain a LF, which moves the bytes
          std::string dos;
          for (std::size_t i = 0; i < input.size(); ++i) {
            dos += input[i];
            if (input[i] == '\r' && (i + 1 == input.size() || input[i + 1] != '\n')) dos += '\n';
          }
          // Now each CR has a LF after it, while a LF may still stand alone: "a\rb" has become
          // "a\r\nb".
          input = dos + "\r\n";
        }
        // Every piece of a run goes in, not just the whole run, because a marker or a trail byte
        // can make a token begin or end inside it. The run "ab1" gives AB1, AB, A, B1, B and 1.
        std::set<std::string> words;
        for (std::size_t i = 0; i < input.size(); ++i)
          for (std::size_t j = i; j < input.size() && isIdentByte(input[j]); ++j)
            if (j - i < kMaxIdentBytes) words.insert(upperCase(input.substr(i, j - i + 1)));
        CompiledDictionary d = dictionaryOf(pairs, {}, Words(words.begin(), words.end()));
        // The line conversion reorders the pairs as it goes, so it gets its own copy and the plan
        // below still sees the table's first order.
        CompiledDictionary lines = d;

        std::string looked = input;  // the letters of the visited tokens in capitals
        Visits visits(input, textMode);
        CodeIdentifiers(d.comments, mode, textMode).walk(input, visits);
        // A second, simpler line count to hold against LineNumbers: in Unix text a CR LF counts
        // once, at its LF; in DOS text only the CR counts.
        std::size_t line = 1, counted = 0;
        for (const Visit& v : visits.visits) {
          ASSERT_EQ(v.token, input.substr(v.offset, v.token.size()));
          for (; counted < v.offset; ++counted) {
            const bool crLf = input.substr(counted, 2) == "\r\n";
            if (input[counted] == '\r' && (textMode == TextMode::Dos || !crLf)) ++line;
            if (input[counted] == '\n' && textMode == TextMode::Unix) ++line;
          }
          ASSERT_EQ(v.line, line) << "round " << round << " at " << v.offset;
          // Longer tokens are visited too, but `words` holds nothing of that length, so the
          // conversion leaves them as they are.
          if (v.token.size() <= kMaxIdentBytes)
            for (std::size_t i = 0; i < v.token.size(); ++i)
              looked[v.offset + i] = upperCaseByte(looked[v.offset + i]);
        }

        std::string byLines;
        LineConverter converter(lines, mode);
        for (const auto& [lineText, end] : cutLines(input, textMode)) {
          std::string converted = lineText;
          converter.convertLine(converted);
          byLines += converted + end;
        }
        ASSERT_EQ(byLines, looked) << "mode " << static_cast<int>(mode) << " round " << round;
        // Build::Fast is asked for by name, because a plan for Build::Plain never goes by blocks.
        if (const ConversionPlan plan = planConversion(d.comments, mode, textMode, Build::Fast);
            plan.byBlocks()) {
          ++byRuns;
          const SpellingIndex index(d);
          const RunConverter runs(d.comments, index, plan);
          // The 64 spaces lie outside the span to convert but count in the size passed next to it;
          // the comparison cuts them off.
          std::string converted = input + std::string(64, ' ');
          runs.convert(std::span<char>(converted.data(), input.size()), converted.size(), 0);
          ASSERT_EQ(converted.substr(0, input.size()), looked) << "round " << round;
        }
      }
    }
  }
  // Keeps the block comparison from passing by hardly ever running: of the 2 * 2 * 1500 = 6000
  // rounds, more than 1000 must have reached it.
  EXPECT_GT(byRuns, 1000);
}

}  // namespace
}  // namespace recase
