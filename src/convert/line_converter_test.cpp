#include "convert/line_converter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "convert/tokenizer.h"
#include "text/text_search.h"

namespace recase {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;
using Words = std::vector<std::string>;

IdentTable tableOf(const Words& words) {
  IdentTable table = allocateIdentTable(words.size());
  for (std::size_t i = 0; i < words.size(); ++i) table.entries[i + 1] = makeEntry(words[i]);
  sortIdentTable(table);
  return table;
}

CompiledDictionary dictionaryOf(const Pairs& pairs, const Words& keywords, const Words& idents) {
  CompiledDictionary d;
  d.comments.count = static_cast<std::uint16_t>(pairs.size());
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    d.comments.pairs[i + 1].start.assign(pairs[i].first);
    d.comments.pairs[i + 1].end.assign(pairs[i].second);
  }
  d.tables = {tableOf(keywords), tableOf(idents)};
  d.indexes = {buildLetterIndex(d.tables[0]), buildLetterIndex(d.tables[1])};
  return d;
}

std::vector<std::string> startMarkers(const CompiledDictionary& d) {
  std::vector<std::string> markers;
  for (int i = 1; i <= d.comments.count; ++i)
    markers.emplace_back(d.comments.pairs[i].start.view());
  return markers;
}

std::string convertOne(LineConverter& converter, std::string line) {
  converter.convertLine(line);
  return line;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "<" + line + ">";
  return text;
}

// The conversion as the steps describe it, kept literal and slow: each piece of code text
// searches the whole rest of the line again, tokens come from nextToken and are looked up with
// lookupIdent. Only whole lines and the closing of an empty-end region at the end of its line
// differ from the plain steps, as the converter does.
class ReferenceConverter {
 public:
  ReferenceConverter(CompiledDictionary& d, ScanMode mode) : d_(d), mode_(mode) {}

  std::string convertLine(std::string line) {
    std::string output;
    while (!line.empty()) {
      if (state_ == 0) {
        convertCode(line, output);
      } else {
        continueRegion(line, output);
      }
    }
    if (state_ != 0 && d_.comments.pairs[state_].end.empty()) state_ = 0;
    return output;
  }
  int state() const { return state_; }

 private:
  std::size_t find(std::string_view pattern, std::string_view text) const {
    return mode_ == ScanMode::ShiftJis ? findTextDbcs(pattern, text) : findText(pattern, text);
  }

  void convertCode(std::string& line, std::string& output) {
    if (d_.comments.count >= 1) state_ = findEarliestComment(line);
    std::size_t n = line.size();
    if (state_ != 0) {
      const CommentPair& pair = d_.comments.pairs[state_];
      n = pair.foundPos + pair.start.size() - 1;
    }
    std::string chunkText = line.substr(0, n);
    line.erase(0, n);
    std::string_view chunk = chunkText;
    while (!chunk.empty()) {
      const Token token = nextToken(chunk, mode_);
      output += token.tokenClass == 0 ? lookupIdent(token.text, d_.tables[0], d_.indexes[0],
                                                    d_.tables[1], d_.indexes[1])
                                      : token.text;
    }
  }

  int findEarliestComment(const std::string& line) {
    CommentTable& t = d_.comments;
    const int m = t.count;
    for (int i = 1; i <= m; ++i) t.pairs[i].foundPos = find(t.pairs[i].start.view(), line);
    for (int i = 1; i <= m - 1; ++i)
      for (int j = i + 1; j <= m; ++j)
        if (t.pairs[i].foundPos > t.pairs[j].foundPos) std::swap(t.pairs[i], t.pairs[j]);
    for (int i = 1; i <= m; ++i)
      if (t.pairs[i].foundPos > 0) return i;
    return 0;
  }

  void continueRegion(std::string& line, std::string& output) {
    const std::string_view end = d_.comments.pairs[state_].end.view();
    if (end.empty()) {
      output += line;
      line.clear();
      state_ = 0;
      return;
    }
    const std::size_t q = find(end, line);
    if (q == 0) {
      output += line;
      line.clear();
      return;
    }
    const std::size_t n = q + end.size() - 1;
    output += line.substr(0, n);
    line.erase(0, n);
    state_ = 0;
  }

  CompiledDictionary& d_;
  ScanMode mode_;
  int state_ = 0;
};

const Pairs kPartPairs = {{"{", "}"}, {"'", "'"}, {"//", ""}};
const Words kPartKeywords = {"begin", "end"};
const Words kPartIdents = {"WriteLn"};

TEST(LineConverterTest, ConvertsCodeAndKeepsRegions) {
  constexpr ScanMode kSingle = ScanMode::SingleByte;
  constexpr ScanMode kDbcs = ScanMode::ShiftJis;
  struct Case {
    std::string what;
    Pairs pairs;
    Words keywords;
    ScanMode mode;
    std::vector<std::string> lines, want;
    std::vector<std::string> orderAfter;  // start markers after the last line; empty: not checked
  };
  const Pairs rem = {{"REM", ""}};
  const Pairs backslash = {{"\\", ""}};
  const Pairs three = {{"(", ")"}, {"(*", "*)"}, {"'", "'"}};
  const Pairs two = {{"(", ")"}, {"(*", "*)"}};
  // clang-format off
  const std::vector<Case> cases = {
      {"worked example", kPartPairs, kPartKeywords, kSingle,
       {"BEGIN x:=1; {Begin} End"}, {"begin x:=1; {Begin} end"}, {}},
      {"string and line comment", kPartPairs, kPartKeywords, kSingle,
       {"writeln('end'); // END"}, {"WriteLn('end'); // END"}, {}},
      {"region across lines", kPartPairs, kPartKeywords, kSingle,
       {"{ open", "still END } end"}, {"{ open", "still END } end"}, {}},
      {"empty line inside a region", kPartPairs, kPartKeywords, kSingle,
       {"end { open", "", "END", "} END"}, {"end { open", "", "END", "} end"}, {}},
      {"line comment as the last thing on a line", kPartPairs, kPartKeywords, kSingle,
       {"x := 1; //", "END."}, {"x := 1; //", "end."}, {}},
      {"line comment, then empty lines", kPartPairs, kPartKeywords, kSingle,
       {"x := 1; //", "", "", "END."}, {"x := 1; //", "", "", "end."}, {}},
      {"bare line comment", kPartPairs, kPartKeywords, kSingle,
       {"//", "BEGIN"}, {"//", "begin"}, {}},
      {"start marker of identifier bytes", rem, {"rem", "end"}, kSingle,
       {"REM this END", "x REM", "END"}, {"rem this END", "x rem", "end"}, {}},
      {"marker inside a word", rem, {"rem", "end", "begin"}, kSingle,
       {"PREMIUM END", "rem BEGIN"}, {"PREMIUM END", "rem begin"}, {}},
      {"end marker sought after the start marker", {{"/*", "*/"}}, {"end"}, kSingle,
       {"/*/ END */ END"}, {"/*/ END */ end"}, {}},
      {"start marker at a trail byte, Shift-JIS", backslash, {"end"}, kDbcs,
       {"\x95\x5C" "END"}, {"\x95\x5C" "end"}, {}},
      {"start marker at a trail byte, single-byte", backslash, {"end"}, kSingle,
       {"\x95\x5C" "END"}, {"\x95\x5C" "END"}, {}},
      {"exchange decides between markers at one place", three, {"end"}, kSingle,
       {"(* a ) END *)"}, {"(* a ) END *)"}, {"'", "(*", "("}},
      {"no exchange with two pairs", two, {"end"}, kSingle,
       {"(* a ) END *)"}, {"(* a ) end *)"}, {"(", "(*"}},
      {"the order stays for the next line", two, {"end"}, kSingle,
       {"(x) END", "(* a ) END *)"}, {"(x) end", "(* a ) END *)"}, {"(*", "("}},
      {"no pairs", {}, {"end"}, kSingle, {"{END}"}, {"{end}"}, {}},
      {"long line", kPartPairs, kPartKeywords, kSingle,
       {std::string(300, '-') + "END{END}END"}, {std::string(300, '-') + "end{END}end"}, {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    CompiledDictionary d = dictionaryOf(c.pairs, c.keywords, kPartIdents);
    LineConverter converter(d, c.mode);
    std::vector<std::string> got;
    for (const std::string& line : c.lines) got.push_back(convertOne(converter, line));
    EXPECT_EQ(joined(got), joined(c.want)) << c.what;
    if (!c.orderAfter.empty()) {
      EXPECT_EQ(startMarkers(d), c.orderAfter) << c.what;
    }
  }
}

TEST(LineConverterTest, KeepsRegionStateAcrossLines) {
  CompiledDictionary d = dictionaryOf(kPartPairs, kPartKeywords, kPartIdents);
  LineConverter converter(d, ScanMode::SingleByte);
  convertOne(converter, "x { open");
  EXPECT_EQ(d.comments.pairs[converter.regionState()].start.view(), "{");
  convertOne(converter, "");
  EXPECT_EQ(d.comments.pairs[converter.regionState()].start.view(), "{");
  convertOne(converter, "} x // rest");
  EXPECT_EQ(converter.regionState(), 0);
}

// Random lines over a small alphabet thick with marker bytes, lead bytes and letters, several
// in a row through one converter, against the literal steps: same output, same state, same order
// of the pairs after every line.
TEST(LineConverterTest, MatchesTheLiteralStepsOnRandomLines) {
  const std::string alphabet = "aAbB_1 {}'/*()\\\x81\x95\x5C\xE0";
  const Words keywords = {"ab", "B", "a1", "Ba_"};
  const Words idents = {"AB", "bA", "_b", "A"};
  std::mt19937 random(20240607);
  auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n)(random);
  };
  auto text = [&](std::size_t maxLength) {
    std::string s(pick(maxLength), ' ');
    for (char& c : s) c = alphabet[pick(alphabet.size() - 1)];
    return s;
  };
  for (const ScanMode mode : {ScanMode::SingleByte, ScanMode::ShiftJis}) {
    for (int round = 0; round < 3000; ++round) {
      Pairs pairs(pick(5));
      for (auto& [start, end] : pairs) {
        start = text(3);
        while (start.empty() && pick(3) != 0) start = text(3);  // empty start markers are rarer
        // Every other round, no marker begins with an identifier byte: then code text is
        // scanned in one go up to the first marker.
        if (round % 2 == 1 && (start.empty() || identClass(start[0]) == 0)) start.insert(0, "{");
        end = text(3);
      }
      CompiledDictionary mine = dictionaryOf(pairs, keywords, idents);
      CompiledDictionary theirs = mine;
      CompiledDictionary unordered = mine;
      LineConverter converter(mine, mode);
      ReferenceConverter reference(theirs, mode);
      // Where the order of the pairs is not kept, the output must still be the same.
      LineConverter orderFree(unordered, mode, false);
      const std::size_t maxLength = round % 10 == 0 ? 600 : 40;
      for (int n = 0; n < 6; ++n) {
        const std::string line = text(maxLength);
        const std::string want = reference.convertLine(line);
        const std::string got = convertOne(converter, line);
        ASSERT_EQ(convertOne(orderFree, line), want) << "order not kept, round " << round;
        ASSERT_EQ(got, want) << "mode " << static_cast<int>(mode) << " round " << round << " line "
                             << n << ": " << line;
        ASSERT_EQ(converter.regionState(), reference.state()) << "round " << round;
        ASSERT_EQ(startMarkers(mine), startMarkers(theirs)) << "round " << round;
      }
    }
  }
}

// The lines of `text` with their line ends: in DOS text a CR ends a line (with a LF right after
// it), in Unix text a CR, a LF or both.
std::vector<std::pair<std::string, std::string>> cutLines(const std::string& text,
                                                          TextMode textMode) {
  std::vector<std::pair<std::string, std::string>> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || (c == '\n' && textMode == TextMode::Unix)) {
      const bool withLf = c == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
      lines.emplace_back(line, withLf ? "\r\n" : std::string(1, c));
      line.clear();
      i += withLf ? 1 : 0;
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.emplace_back(line, "");
  return lines;
}

// Runs of lines converted at once give what the lines converted one by one give, with the
// region state carried from run to run.
TEST(LineConverterTest, ConvertsRunsOfLinesAsLineByLine) {
  const std::string alphabet = "aAbB_1 {}'/*()\\\x81\x95\x5C\xE0\r\n\r\n";
  const std::string markerBytes = "{}'/*()\x81\x95\x5C\xE0" "aB";
  const Words keywords = {"ab", "B", "a1", "Ba_"};
  const Words idents = {"AB", "bA", "_b", "A"};
  std::mt19937 random(20261220);
  auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n)(random);
  };
  auto text = [&](const std::string& bytes, std::size_t maxLength) {
    std::string s(pick(maxLength), ' ');
    for (char& c : s) c = bytes[pick(bytes.size() - 1)];
    return s;
  };
  int rounds = 0;
  for (const ScanMode mode : {ScanMode::SingleByte, ScanMode::ShiftJis}) {
    for (const TextMode textMode : {TextMode::Dos, TextMode::Unix}) {
      for (int round = 0; round < 1500; ++round) {
        Pairs pairs(1 + pick(3));
        for (auto& [start, end] : pairs) {
          start = text(markerBytes, 2);
          if (start.empty() || identClass(start[0]) == 0) start.insert(0, "{");
          end = text(markerBytes, 2);
        }
        CompiledDictionary mine = dictionaryOf(pairs, keywords, idents);
        CompiledDictionary theirs = mine;
        LineConverter converter(mine, mode, false);
        if (!converter.convertsRuns()) continue;  // one start marker begins another
        ++rounds;
        ReferenceConverter reference(theirs, mode);
        const std::string input = text(alphabet, round % 10 == 0 ? 3000 : 200);
        std::string want;
        std::vector<std::size_t> lineEnds;  // where each line ends in the input
        // The pair whose region is open after each line (the pairs' order may differ).
        std::vector<std::string> regions;
        auto regionOf = [](const CompiledDictionary& d, int state) {
          if (state == 0) return std::string("code");
          return std::string(d.comments.pairs[state].start.view()) + " " +
                 std::string(d.comments.pairs[state].end.view());
        };
        for (const auto& [line, end] : cutLines(input, textMode)) {
          want += reference.convertLine(line) + end;
          lineEnds.push_back(want.size());
          regions.push_back(regionOf(theirs, reference.state()));
        }
        // Cut into runs at some line ends; every other round the runs may be read past.
        std::string got;
        std::size_t from = 0;
        for (std::size_t k = 0; k < lineEnds.size(); ++k) {
          if (k + 1 < lineEnds.size() && pick(2) != 0) continue;
          std::string run = input.substr(from, lineEnds[k] - from);
          const std::size_t size = run.size();
          const std::size_t readable = round % 2 == 0 ? size : size + 64;
          run.resize(readable, 'a');
          converter.convertLines(std::span<char>(run.data(), size), readable, textMode);
          got += run.substr(0, size);
          from = lineEnds[k];
          ASSERT_EQ(regionOf(mine, converter.regionState()), regions[k])
              << "round " << round << " line " << k;
        }
        ASSERT_EQ(got, want) << "mode " << static_cast<int>(mode) << " text "
                             << static_cast<int>(textMode) << " round " << round;
      }
    }
  }
  EXPECT_GT(rounds, 3000);  // most tables have no marker beginning another
}

// Runs convertFile on `input` in a fresh folder and gives back the output file's bytes.
std::string convertedFile(const std::string& input, TextMode textMode,
                          ScanMode mode = ScanMode::SingleByte) {
  char folder[] = "/tmp/recase-convert-XXXXXX";
  if (!::mkdtemp(folder)) ADD_FAILURE() << "mkdtemp";
  const std::string in = std::string(folder) + "/in.pas", out = std::string(folder) + "/out.pas";
  std::ofstream(in, std::ios::binary) << input;
  CompiledDictionary d = dictionaryOf(kPartPairs, kPartKeywords, kPartIdents);
  convertFile(in, out, d, mode, textMode);
  std::ifstream file(out, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::filesystem::remove_all(folder);
  return bytes;
}

std::string visible(const std::string& bytes) {
  std::string shown;
  for (const char c : bytes) {
    if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\x1A') {
      shown += "^Z";
    } else {
      shown += c;
    }
  }
  return shown;
}

TEST(ConvertFileTest, WritesEveryLineWithItsLineEnd) {
  const std::string longLine = [] {
    std::string s;
    for (int i = 0; i < 100; ++i) s += "End ";
    return s;
  }();
  const std::string longWant = [] {
    std::string s;
    for (int i = 0; i < 100; ++i) s += "end ";
    return s;
  }();
  struct Case {
    std::string input;
    TextMode textMode;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"", TextMode::Dos, ""},
      {"END\r\nBegin", TextMode::Dos, "end\r\nbegin\r\n"},
      {"END\r\n", TextMode::Dos, "end\r\n"},
      {"END\r\n\r\n", TextMode::Dos, "end\r\n\r\n"},
      {"END\rEND\n", TextMode::Dos, "end\r\nend\n\r\n"},  // a LF alone is a byte of the line
      {"END\nEND\n", TextMode::Dos, "end\nend\n\r\n"},
      {"ab\r\ncd\x1A"
       "END\r\n",
       TextMode::Dos, "ab\r\ncd\r\n"},
      {"ab\r\n\x1A", TextMode::Dos, "ab\r\n"},
      {"{ END\r\nEND } END\r\n", TextMode::Dos, "{ END\r\nEND } end\r\n"},
      {longLine + "\r\n" + longLine, TextMode::Dos, longWant + "\r\n" + longWant + "\r\n"},
      {"", TextMode::Unix, ""},
      {"END\nBegin", TextMode::Unix, "end\nbegin"},
      {"END\r\nEND\rEND\n\nEND", TextMode::Unix, "end\r\nend\rend\n\nend"},
      {"END\x1A"
       "END\n",
       TextMode::Unix,
       "end\x1A"
       "end\n"},
      {"{ END\nEND } END\n", TextMode::Unix, "{ END\nEND } end\n"},
  };
  for (const Case& c : cases) {
    const std::string got = convertedFile(c.input, c.textMode);
    EXPECT_EQ(visible(got), visible(c.want))
        << "input " << visible(c.input) << " mode " << static_cast<int>(c.textMode);
  }
}

}  // namespace
}  // namespace recase
