/*
 * Checks LineConverter against hand-written expectations and against ReferenceConverter, a second
 * implementation built from the same dictionary. A converter is stateful: the region left open and
 * the order of the comment pairs carry over from line to line, so a case or round builds its own
 * converter and feeds it lines in order. The random tests compare output and state after every
 * line, because a wrong state may change the text of a later line first. The last test draws its
 * comment tables as list lines from randomRegionList and counts how often the rarer states were
 * reached.
 */
#include "convert/line_converter.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "testing/random_text.h"
#include "testing/reference_conversion.h"
#include "testing/reference_tables.h"

namespace recase {
namespace {

using namespace testing_support;

// Pairs are numbered from 1, since region state 0 stands for code text. The markers come out in
// the table's present order, so two results differ when pairs have changed places.
std::vector<std::string> startMarkers(const CommentTable& comments) {
  std::vector<std::string> markers;
  for (int i = 1; i <= comments.count; ++i) markers.emplace_back(comments.pairs[i].start.view());
  return markers;
}

// The line is taken by value because convertLine rewrites it in place: the caller keeps its
// original for the reference and for failure messages.
std::string convertOne(LineConverter& converter, std::string line) {
  converter.convertLine(line);
  return line;
}

// The brackets keep line boundaries and empty lines visible in a comparison: {"a", ""} gives
// "<a><>", while {"a"} gives "<a>".
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "<" + line + ">";
  return text;
}

// An empty end marker means that the region closes at the end of its line, as for "//".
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
  // "(" is also the beginning of "(*", so both markers fit at the same place and the order of the
  // pairs decides which region opens. In "(* a ) END *)" the "(" region would close at ")" and END
  // would be respelled, while the "(*" region runs to "*)" and keeps it.
  const Pairs three = {{"(", ")"}, {"(*", "*)"}, {"'", "'"}};
  // Without the third pair the same line leaves the order alone, so "(" wins and END becomes
  // "end". After "(x) END" the order is "(*", "(", and the next line then keeps its END.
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
    // Built anew for each case, so that no open region or changed order reaches the next one.
    CompiledDictionary d = dictionaryOf(c.pairs, c.keywords, kPartIdents);
    LineConverter converter(d, c.mode);
    std::vector<std::string> got;
    // All lines of a case go through one converter. In "end { open", "", "END", "} END" the third
    // line stays because the region is still open, and the last END is respelled after "}".
    for (const std::string& line : c.lines) got.push_back(convertOne(converter, line));
    EXPECT_EQ(joined(got), joined(c.want)) << c.what;
    if (!c.orderAfter.empty()) {
      EXPECT_EQ(startMarkers(converter.comments()), c.orderAfter) << c.what;
    }
  }
}

TEST(LineConverterTest, KeepsRegionStateAcrossLines) {
  CompiledDictionary d = dictionaryOf(kPartPairs, kPartKeywords, kPartIdents);
  LineConverter converter(d, ScanMode::SingleByte);
  convertOne(converter, "x { open");
  // The marker is compared rather than the pair's number, because the number is a place in an
  // order that conversion may change.
  EXPECT_EQ(converter.comments().pairs[converter.regionState()].start.view(), "{");
  convertOne(converter, "");
  EXPECT_EQ(converter.comments().pairs[converter.regionState()].start.view(), "{");
  // The "}" closes the carried region and "//" opens another, which ends with the line, so the
  // state is back at 0.
  convertOne(converter, "} x // rest");
  EXPECT_EQ(converter.regionState(), 0);
}

// Random lines over a small alphabet thick with marker bytes, lead bytes and letters, several
// in a row through one converter, against the literal steps: same output, same state, same order
// of the pairs after every line.
TEST(LineConverterTest, MatchesTheLiteralStepsOnRandomLines) {
  const std::string alphabet = "aAbB_1 {}'/*()\\\x81\x95\x5C\xE0";
  // "ab" here and "AB" among the identifiers are one word in different case. Both converters get
  // the same dictionary, so whichever spelling it holds counts for both.
  const Words keywords = {"ab", "B", "a1", "Ba_"};
  const Words idents = {"AB", "bA", "_b", "A"};
  // The seed is fixed, so a failing round comes up again when the test is rerun.
  testing_support::RandomText random(20240607);
  for (const ScanMode mode : {ScanMode::SingleByte, ScanMode::ShiftJis}) {
    for (int round = 0; round < 3000; ++round) {
      Pairs pairs(random.pick(5));
      for (auto& [start, end] : pairs) {
        start = random.text(alphabet, 3);
        while (start.empty() && random.pick(3) != 0)
          start = random.text(alphabet, 3);  // empty start markers are rarer
        // Every other round, no marker begins with an identifier byte: then code text is
        // scanned in one go up to the first marker.
        if (round % 2 == 1 && (start.empty() || isIdentByte(start[0]))) start.insert(0, "{");
        // May be empty, which makes a region that closes at the line's end.
        end = random.text(alphabet, 3);
      }
      const CompiledDictionary d = dictionaryOf(pairs, keywords, idents);
      LineConverter converter(d, mode);
      ReferenceConverter reference(d, mode);
      // Every tenth round allows lines of up to 600 bytes, the others up to 40.
      const std::size_t maxLength = round % 10 == 0 ? 600 : 40;
      for (int n = 0; n < 6; ++n) {
        const std::string line = random.text(alphabet, maxLength);
        const std::string want = reference.convertLine(line);
        const std::string got = convertOne(converter, line);
        // ASSERT stops at the first difference: once the two have parted, later lines would differ
        // merely as a consequence.
        ASSERT_EQ(got, want) << "mode " << static_cast<int>(mode) << " round " << round << " line "
                             << n << ": " << line;
        ASSERT_EQ(converter.regionState(), reference.state()) << "round " << round;
        ASSERT_EQ(startMarkers(converter.comments()), startMarkers(reference.comments()))
            << "round " << round;
      }
    }
  }
}

// A random comment-pair list over `bytes` (no space, no "~"): plain pairs and region lines of
// every kind, now and then a directive for a nesting pair.
Words randomRegionList(RandomText& random, std::string_view bytes) {
  Words list;
  // Start markers of the nesting pairs listed so far, from which the directives below are made.
  std::vector<std::string> nestStarts;
  // Never gives an empty marker, since the fields of a list line are separated by spaces and an
  // empty one would be lost between them.
  auto marker = [&] {
    std::string text = random.text(bytes, 3);
    return text.empty() ? std::string(1, bytes[random.pick(bytes.size() - 1)]) : text;
  };
  const std::size_t count = 1 + random.pick(4);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string start = marker(), end = marker();
    switch (random.pick(6)) {
      case 0:
        list.push_back(start + " " + (random.pick(2) == 0 ? "" : end));
        break;
      case 1:
        list.push_back(" nest " + start + " " + end + (random.pick(2) == 0 ? " off" : ""));
        nestStarts.push_back(start);
        break;
      case 2:
        list.push_back(" bounded " + start + " " + end +
                       (random.pick(1) == 0 ? " " + marker() : ""));
        break;
      case 3:
        list.push_back(" line-start " + start + " " + (random.pick(1) == 0 ? "" : end));
        break;
      case 4: {
        // Either may be empty. The "~" marks the place of the tag between the two parts of a
        // marker, which is why `bytes` must not hold one: "$~$" stands for openings such as "$$"
        // and "$a$".
        const std::string after = random.text(bytes, 1), afterEnd = random.text(bytes, 1);
        list.push_back(" tagged " + start + "~" + after + " " + end + "~" + afterEnd +
                       (random.pick(1) == 0 ? " " + marker() : ""));
        break;
      }
      case 5: {
        // Begins with a letter and goes on with identifier bytes, so the marker of a word region
        // is one whole identifier.
        auto word = [&] { return "a" + random.text("aAbB_1", 2); };
        // Now and then with bytes that bar the end word right after them.
        std::string line = " word " + word() + " " + word();
        if (random.pick(1) == 0) {
          const std::string some = random.text("{'/$&=", 2);
          line += " " + (some.empty() ? std::string("/") : some);
        }
        list.push_back(line);
        break;
      }
      default:
        // A directive needs a nesting pair listed before it. Without one nothing is added, so the
        // list may come out shorter than `count`, even empty.
        if (!nestStarts.empty())
          list.push_back(std::string(" mode ") + (random.pick(1) == 0 ? "on " : "off ") +
                         nestStarts[random.pick(nestStarts.size() - 1)] + random.text(bytes, 2));
    }
  }
  // Now and then code bodies after words that the random lines hold, with dollar quotes.
  const char* const bodyWords[] = {"ab", "B", "a1"};
  // The body words are also keywords of the test below, and its lines are drawn from an alphabet
  // that holds their letters.
  if (random.pick(2) == 0) {
    list.push_back(std::string(" body ") + bodyWords[random.pick(2)]);
    if (random.pick(1) == 0) list.push_back(" tagged $~$ $~$");
  }
  return list;
}

// Tables with region kinds, random lines through one converter, against the literal steps:
// same output and region state after every line, in both scan modes; observing gives the
// tokens that converting respells.
TEST(LineConverterTest, MatchesTheLiteralStepsWithRegionKinds) {
  const std::string alphabet = "aAbB_1 {}'/*()$&=\\\x81\x95\x5C\xE0\t";
  // The literal is split before "aB1" because a hex escape takes in all hex digits that follow it,
  // and a, B and 1 are such digits.
  const std::string markerBytes =
      "{}'/*()$&=\\\x81\x95\x5C\xE0"
      "aB1";
  const Words keywords = {"ab", "B", "a1", "Ba_"};
  const Words idents = {"AB", "bA", "_b", "A"};
  testing_support::RandomText random(20261230);
  // These counts guard against a test that passes without having reached the states it is meant
  // for.
  int withKinds = 0, inBodies = 0, inWords = 0;
  for (const ScanMode mode : {ScanMode::SingleByte, ScanMode::ShiftJis}) {
    for (int round = 0; round < 3000; ++round) {
      const Words list = randomRegionList(random, markerBytes);
      const CompiledDictionary d = dictionaryOfLines(list, keywords, idents);
      // Tables without region kinds are left to the test above.
      if (!hasRegionKinds(d.comments)) continue;
      ++withKinds;
      LineConverter converter(d, mode);
      ReferenceConverter reference(d, mode);
      const std::size_t maxLength = round % 10 == 0 ? 300 : 30;
      for (int n = 0; n < 8; ++n) {
        std::string line = random.text(alphabet, maxLength);
        // Every other line with a word that may open a code body before a dollar quote.
        const char* const openings[] = {" ab $$", " B\t$a$", "a1 $_$", " AB $", "b $b$"};
        // The opening " AB $" is incomplete on purpose: the random text after it may or may not
        // finish the dollar quote.
        if (n % 2 == 1) line += openings[random.pick(4)] + random.text(alphabet, maxLength);
        const std::string want = reference.convertLine(line);
        const std::string got = convertOne(converter, line);
        ASSERT_EQ(got, want) << "mode " << static_cast<int>(mode) << " round " << round << " line "
                             << n << ": " << line << " list " << joined(list);
        ASSERT_EQ(converter.regionState(), reference.state())
            << "round " << round << " list " << joined(list);
        // The region inside a word region is compared on its own, beside the outer state.
        ASSERT_EQ(converter.kindState().inner, reference.inner())
            << "round " << round << " list " << joined(list);
        inBodies += reference.inBody() ? 1 : 0;
        inWords += reference.inner() != 0 ? 1 : 0;
      }
    }
  }
  // Of the 6000 rounds over both modes, more than half must have had a table with region kinds.
  EXPECT_GT(withKinds, 3000);
  EXPECT_GT(inBodies, 400) << "lines that end inside a code body";
  EXPECT_GT(inWords, 500) << "lines that end inside a region inside a word region";
}

}  // namespace
}  // namespace recase
