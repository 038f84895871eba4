/*
 * Checks the finder of respellings against the converter: its findings, put into a text, must give
 * the converted text. Tables of short cases fix offsets, lines, columns and entries by hand.
 * Random texts then compare the finder with the tokens read out of a unified diff, and rebuild the
 * conversion under both scan modes, both text modes, with and without guards. The finder is asked
 * both with the converted text and without it, and the answers must agree. The last test stands
 * apart and covers the counting of characters within a line.
 */
#include "convert/findings.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "convert/text_conversion.h"
#include "testing/random_text.h"
#include "testing/reference_tables.h"
#include "text/unified_diff.h"

namespace recase {
namespace {

using testing_support::dictionaryOf;
using testing_support::dictionaryOfLines;

// An empty second marker means that the region ends with its line, as the cases with "// END"
// show.
const testing_support::Pairs kPascalPairs = {{"{", "}"}, {"(*", "*)"}, {"'", "'"}, {"//", ""}};

std::string converted(const CompiledDictionary& dictionary, ScanMode mode, TextMode textMode,
                      const std::string& text) {
  const TextConverter converter(dictionary, mode, textMode);
  std::vector<char> bytes(text.begin(), text.end());
  // The converter is told the text's size and the buffer's size separately, so there are 64 bytes
  // of room after the text. The filler is an identifier byte: if it were taken for text, a final
  // END would become part of a longer token and stay as it was.
  bytes.resize(text.size() + 64, 'x');
  std::string grown;
  // The result is copied into a string here because both buffers end with the function.
  return std::string(converter.convert({bytes.data(), text.size()}, bytes.size(), grown));
}

TEST(FindingFinderTest, PlacesEachRespelledToken) {
  const CompiledDictionary dictionary =
      dictionaryOf(kPascalPairs, {"begin", "end"}, {"WriteLn", "X"});
  struct Case {
    std::string text;
    std::vector<std::tuple<std::size_t, std::size_t, std::size_t, std::string, std::string>>
        findings;  // offset, line, column, found, spelling
  };
  const std::vector<Case> cases = {
      {"BEGIN writeln; End\n",
       {{0, 1, 1, "BEGIN", "begin"}, {6, 1, 7, "writeln", "WriteLn"}, {15, 1, 16, "End", "end"}}},
      {"begin\n  x := 1;\nend", {{8, 2, 3, "x", "X"}}},  // spelled right: no finding
      {"{ END } 'END' END // END\n(* END *) END",
       {{14, 1, 15, "END", "end"}, {35, 2, 11, "END", "end"}}},  // regions pass
      {"a\r\nb\rEND\n", {{5, 3, 1, "END", "end"}}},              // CR LF, a CR alone, a LF
      {"END_x ENDx Xend", {}},                                   // longer tokens are other tokens
  };
  const FindingFinder finder(dictionary, ScanMode::SingleByte, TextMode::Unix);
  for (const Case& c : cases) {
    const std::string out = converted(dictionary, ScanMode::SingleByte, TextMode::Unix, c.text);
    // Both overloads must give the same list, so each case is checked once by the walk and once
    // with the conversion at hand.
    for (const auto& findings : {finder.find(c.text), finder.find(c.text, out)}) {
      ASSERT_EQ(findings.size(), c.findings.size()) << c.text;
      for (std::size_t i = 0; i < findings.size(); ++i) {
        const Finding& f = findings[i];
        EXPECT_EQ(std::tie(f.offset, f.line, f.column, f.found, f.spelling), c.findings[i])
            << c.text << " finding " << i;
        // The line's start is tied to the other fields: for the END at offset 35 it is 25 + 11 - 1
        // = 35.
        EXPECT_EQ(f.lineStart + f.column - 1, f.offset);
      }
    }
  }
}

TEST(FindingFinderTest, NamesTheListAndEntry) {
  // Sorted by key, the keyword table holds BEGIN (1) and END (2), the identifiers WriteLn (1).
  const CompiledDictionary dictionary = dictionaryOf(kPascalPairs, {"end", "begin"}, {"WriteLn"});
  const FindingFinder finder(dictionary, ScanMode::SingleByte, TextMode::Unix);
  const std::vector<Finding> findings = finder.find("END WRITELN Begin");
  ASSERT_EQ(findings.size(), 3u);
  EXPECT_EQ(findings[0].list, FindingList::Keyword);
  // The words were handed over with "end" first, so a 2 here shows that the number is the place in
  // the sorted table and not in the order given.
  EXPECT_EQ(findings[0].entry, 2u);
  EXPECT_EQ(findings[1].list, FindingList::Identifier);
  EXPECT_EQ(findings[1].entry, 1u);
  EXPECT_EQ(findings[2].list, FindingList::Keyword);
  EXPECT_EQ(findings[2].entry, 1u);
}

TEST(FindingFinderTest, DosTextEndsLinesAtCrAndTheTextAtCtrlZ) {
  const CompiledDictionary dictionary = dictionaryOf(kPascalPairs, {"end"}, {});
  const FindingFinder finder(dictionary, ScanMode::SingleByte, TextMode::Dos);
  // The literal is split after \x1A because a hex escape takes in every hex digit that follows:
  // the E of END would become part of it.
  const std::vector<Finding> findings = finder.find(
      "END\nEND\r\nEND\x1A"
      "END");
  // The END behind the Ctrl-Z is not text any more, which leaves three of the four.
  ASSERT_EQ(findings.size(), 3u);
  EXPECT_EQ(std::tie(findings[1].line, findings[1].column), std::make_tuple(1u, 5u));
  EXPECT_EQ(std::tie(findings[2].line, findings[2].column), std::make_tuple(2u, 1u));
}

// The changed tokens of a unified diff of equal-length lines: (line, column, old, new).
using DiffToken = std::tuple<std::size_t, std::size_t, std::string, std::string>;
// Removed rows wait in `removed` until the added rows take them in the same order, so the diff
// must pair each changed line with one of the same length. Rows are told apart by their first
// characters, which means that the texts must have no lines that begin with "--" or "++".
std::vector<DiffToken> diffTokens(const std::string& diff) {
  std::vector<DiffToken> tokens;
  std::istringstream in(diff);
  std::string row;
  std::size_t oldLine = 0;
  std::vector<std::pair<std::size_t, std::string>> removed;
  std::size_t taken = 0;
  while (std::getline(in, row)) {
    if (row.starts_with("@@")) {
      // Skips the four characters "@@ -"; stoul then stops at the first character that is no
      // digit.
      oldLine = std::stoul(row.substr(4));
      removed.clear();
      taken = 0;
    } else if (row.starts_with("---") || row.starts_with("+++") || row.starts_with("\\")) {
    } else if (row.starts_with("-")) {
      removed.emplace_back(oldLine++, row.substr(1));
    } else if (row.starts_with("+")) {
      // at() throws when an added row has no removed partner, so a diff that inserts lines cannot
      // be misread as a respelling.
      const auto& [line, before] = removed.at(taken++);
      const std::string after = row.substr(1);
      for (std::size_t i = 0; i < before.size(); ++i) {
        // The first differing byte is widened to its whole token in the old line. For END against
        // End the difference is at 1, and the token runs from 0 to 3, reported at column 1.
        if (before[i] == after[i]) continue;
        std::size_t from = i, to = i + 1;
        while (from > 0 && isIdentByte(before[from - 1])) --from;
        while (to < before.size() && isIdentByte(before[to])) ++to;
        tokens.emplace_back(line, from + 1, before.substr(from, to - from),
                            after.substr(from, to - from));
        // The loop's own step then passes the byte after the token, which is no identifier byte
        // and so is not respelled.
        i = to;
      }
    } else {
      // An unchanged row still takes up a line of the old text, and it ends the run of removed
      // rows waiting for partners.
      ++oldLine;
      removed.clear();
      taken = 0;
    }
  }
  return tokens;
}

// The findings of `texts` are the changed tokens of their diffs, by either way of finding them.
void expectDiffsTokens(const CompiledDictionary& dictionary,
                       const std::vector<std::string>& texts) {
  const FindingFinder finder(dictionary, ScanMode::SingleByte, TextMode::Unix);
  for (const std::string& text : texts) {
    const std::string out = converted(dictionary, ScanMode::SingleByte, TextMode::Unix, text);
    const std::vector<Finding> findings = finder.find(text, out);
    std::vector<DiffToken> fromFindings;
    std::string applied = text;
    for (const Finding& f : findings) {
      fromFindings.emplace_back(f.line, f.column, f.found, f.spelling);
      // Replacing in place is sound because a respelling keeps its length: the offsets of later
      // findings stay right.
      applied.replace(f.offset, f.spelling.size(), f.spelling);
    }
    // With no context rows, the diff holds just the changed lines.
    EXPECT_EQ(fromFindings, diffTokens(unifiedDiff("t", text, out, 0))) << text;
    EXPECT_EQ(applied, out) << text;
    const std::vector<Finding> walked = finder.find(text);
    ASSERT_EQ(walked.size(), findings.size()) << text;
    for (std::size_t i = 0; i < walked.size(); ++i)
      EXPECT_EQ(
          std::tie(walked[i].offset, walked[i].line, walked[i].column, walked[i].spelling),
          std::tie(findings[i].offset, findings[i].line, findings[i].column, findings[i].spelling))
          << text;
  }
}

TEST(FindingFinderTest, FindingsAreTheDiffsTokensOnRandomTexts) {
  testing_support::RandomText random(30);
  std::vector<std::string> texts;
  for (int round = 0; round < 2000; ++round)
    texts.push_back(random.text("beginEND IfxX ab{}(*)'/ \n;writeLN", 120));
  expectDiffsTokens(dictionaryOf(kPascalPairs, {"begin", "end", "if"}, {"WriteLn", "X", "Ab"}),
                    texts);
  // A word pair's markers are whole tokens, which stand in code text: no token is cut by them.
  const std::vector<std::string> words = {"asm", "ASM", "End", "end",   "BEGIN", "x",    "Xasm",
                                          "{",   "}",   "(*",  "*)",    "'",     "//",   " ",
                                          "\n",  ";",   "ab",  "asm_x", "Asm",   "aSM2", "a"};
  texts.clear();
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    for (std::size_t n = random.pick(40); n > 0; --n) text += words[random.pick(words.size() - 1)];
    texts.push_back(text);
  }
  // asm and end are keywords as well as markers, so the markers themselves may be respelled. Xasm,
  // asm_x and aSM2 hold the same letters inside longer tokens, which must open no region.
  expectDiffsTokens(dictionaryOfLines({"{ }", "(* *)", "' '", "// ", " word asm end"},
                                      {"begin", "end", "asm"}, {"X", "Ab"}),
                    texts);
}

TEST(FindingFinderTest, FindingsRebuildTheConversionInEveryMode) {
  // Markers of letters, lone CRs, lead bytes: the cases where the walk must take over.
  const std::vector<testing_support::Pairs> tables = {kPascalPairs, {{"REM", ""}, {"'", "'"}}};
  testing_support::RandomText random(31);
  for (const auto& [pairs, guarded] : {std::pair{tables[0], false}, std::pair{tables[1], false},
                                       std::pair{tables[0], true}, std::pair{tables[1], true}}) {
    CompiledDictionary dictionary = dictionaryOf(pairs, {"end", "rem"}, {"X"});
    if (guarded) {  // guards put tokens back after the conversion: the findings agree
      // GuardPass reads the parsed member rule, so it is set here beside its text: no respelling
      // right after a single ".".
      dictionary.guards.memberLine = " member . -after";
      dictionary.guards.member = {'.', true, false};
      // X is respelled only before "(", while end is exempt from the member rule after a ".".
      dictionary.guards.lines = {{1, "X ("}, {0, "end +after"}};
    }
    for (const ScanMode mode : {ScanMode::SingleByte, ScanMode::ShiftJis}) {
      for (const TextMode textMode : {TextMode::Unix, TextMode::Dos}) {
        const FindingFinder finder(dictionary, mode, textMode);
        for (int round = 0; round < 300; ++round) {
          // In Shift-JIS mode \x83 takes the next byte as its trail byte, so an E or x after it is
          // no token of its own.
          const std::string text = random.text("EndREMx{}'\r\n \x83.(", 60);
          const std::string out = converted(dictionary, mode, textMode, text);
          // The findings put into the text are the conversion, bar DOS text's line ends.
          std::string applied = text;
          for (const Finding& f : finder.find(text, out))
            applied.replace(f.offset, f.spelling.size(), f.spelling);
          if (textMode == TextMode::Unix) {
            EXPECT_EQ(applied, out) << text;
          } else {
            // Converting the patched text again supplies the line ends, so equality shows that the
            // findings held all the respellings.
            EXPECT_EQ(converted(dictionary, mode, textMode, applied), out) << text;
            // Once put in, a finding already has the dictionary's spelling, so a second search
            // must come back empty.
            EXPECT_TRUE(finder.find(applied).empty()) << text;
          }
        }
      }
    }
  }
}

TEST(CharacterColumnTest, CountsCharactersOfUtf8AndBytesOfOtherText) {
  struct Case {
    std::string line;
    std::size_t points, units;
  };
  const std::vector<Case> cases = {
      {"abc", 3, 3},
      {"\xC3\xA9t\xC3\xA9", 3, 3},  // é t é
      {"\xE2\x82\xAC", 1, 1},       // €
      {"\xF0\x9F\x98\x80x", 2, 3},  // an emoji takes two UTF-16 units
      {"\xE9t\xE9", 3, 3},          // Latin-1: a byte each
      {"\xC3\xA9\xFF", 3, 3},       // not UTF-8 as a whole: bytes
      {"\xED\xA0\x80", 3, 3},       // a surrogate is no UTF-8
  };
  for (const Case& c : cases) {
    // The line starts at offset 2, after "x\n", and the END behind the offset must not be counted.
    // For the emoji and x the offset is 2 + 5 = 7, which gives 2 code points or 3 UTF-16 units.
    const std::string text = "x\n" + c.line + "END";
    EXPECT_EQ(characterColumn(text, 2, 2 + c.line.size(), false), c.points) << c.line;
    EXPECT_EQ(characterColumn(text, 2, 2 + c.line.size(), true), c.units) << c.line;
  }
}

}  // namespace
}  // namespace recase
