/*
 * Checks that guards take back respellings exactly where they fail. One dictionary with guards of
 * several kinds serves the worked cases, the cut texts and the random ones. The expected result
 * comes from a reference conversion, line by line, with the guards applied afterwards, and the
 * converter must match it in both scan modes. Some of the random texts also go through files. The
 * last test shows a dictionary without guards leaving each respelling in place.
 */
#include "convert/guard_pass.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/convert_file.h"
#include "convert/text_conversion.h"
#include "testing/random_text.h"
#include "testing/reference_conversion.h"
#include "testing/reference_tables.h"
#include "testing/temp_folder.h"

namespace recase {
namespace {

using testing_support::applyGuardsLiterally;
using testing_support::cutLines;
using testing_support::dictionaryOf;
using testing_support::ReferenceConverter;

// Pascal-like: calls, a keyword before another, member access by "." with exceptions.
CompiledDictionary guardedDictionary() {
  CompiledDictionary d = dictionaryOf({{"{", "}"}, {"'", "'"}}, {"END", "ERROR", "STOP", "Str"},
                                      {"Pos", "Length", "Concat", "Str", "Kind", "Cost"});
  d.guards.memberLine = " member . -after -before";
  // The member rule works through its parsed form, and an empty string back from the parser means
  // that the line was accepted.
  EXPECT_EQ(parseMemberLine(d.guards.memberLine, d.guards.member), "");
  // "(" asks for a call, "=" for a single equals sign, "#" for a digit and ">stop" for that next
  // word; +before and +after lift the member rule on one side. Str is also a keyword here, so its
  // guard must have no effect.
  d.guards.lines = {{0, "END +before"}, {0, "ERROR >stop"}, {1, "Pos ("}, {1, "Length ( +after"},
                    {1, "Str ("},       {1, "Kind ( ="},    {1, "Cost #"}};
  return d;
}

std::string convertedText(const CompiledDictionary& d, ScanMode mode, const std::string& text) {
  const TextConverter converter(d, mode, TextMode::Unix);
  // The bytes after the text are room for the converter, which gets the text's size and the
  // buffer's size separately.
  std::string bytes = text + std::string(64, 'x');
  std::string grown;
  return std::string(converter.convert({bytes.data(), text.size()}, bytes.size(), grown));
}

std::string referenceText(const CompiledDictionary& d, ScanMode mode, const std::string& text) {
  ReferenceConverter reference(d, mode);
  std::string converted;
  for (const auto& [line, end] : cutLines(text, TextMode::Unix))
    converted += reference.convertLine(line) + end;
  // The guards come after all lines are joined, since they look across line ends: in "pos \n\t
  // (x)" the bracket that allows Pos stands on the next line.
  applyGuardsLiterally(d, text, converted, mode);
  return converted;
}

TEST(GuardPassTest, RespellsAWordOnlyWhereItsGuardHolds) {
  const CompiledDictionary d = guardedDictionary();
  // Only blanks and line ends are skipped on the way to the deciding byte. In "pos { } (x)" that
  // byte is therefore "{", and pos stays as written.
  const std::vector<std::pair<std::string, std::string>> cases = {
      // call-only: before "(" after blanks and line ends, never across a comment
      {"pos(x) pos := 1", "Pos(x) pos := 1"},
      {"pos \n\t (x)", "Pos \n\t (x)"},
      {"pos { } (x)", "pos { } (x)"},
      {"'pos(x)' pos", "'pos(x)' pos"},
      // before "(" or one "=" (not "==" nor "=>")
      {"kind(x) f(kind = 4) kind == 1 kind => p kind",
       "Kind(x) f(Kind = 4) kind == 1 kind => p kind"},
      {"kind\n=1 kind=", "Kind\n=1 Kind="},
      // before a number
      {"cost 100 out cost float cost\n 7 cost(1) cost",
       "Cost 100 out cost float Cost\n 7 cost(1) cost"},
      // the keyword table decides a word it holds: its entry has no guard
      {"str x.str", "Str x.str"},
      // before a given next word, in any case, with blanks and line ends between
      {"error stop; error = 1", "ERROR STOP; error = 1"},
      {"error\n  Stop error stopped", "ERROR\n  STOP error stopped"},
      // member access: not right after or before ".", unless the entry says so
      {"a.concat(x) concat.x concat(x)", "a.concat(x) concat.x Concat(x)"},
      {"x.length(s) x.length", "x.Length(s) x.length"},
      {"end. a.end", "END. a.end"},
      // a doubled "." is no member access
      {"1..length(s) concat..x", "1..Length(s) Concat..x"},
      {"", ""},
  };
  for (const auto& [text, expected] : cases) {
    // The reference is held to the same expected text, so an error in it shows up here and not
    // only as a mismatch on random texts.
    EXPECT_EQ(referenceText(d, ScanMode::SingleByte, text), expected) << text;
    EXPECT_EQ(convertedText(d, ScanMode::SingleByte, text), expected) << text;
    // These texts have no lead bytes, so both scan modes must give the same result.
    EXPECT_EQ(convertedText(d, ScanMode::ShiftJis, text), expected) << text;
  }
}

// A text cut anywhere after a token: what the guards say of the token there is either open or
// what they say of it in the whole text.
TEST(GuardPassTest, APieceDecidesAsTheWholeTextOrLeavesItOpen) {
  const GuardPass guards(guardedDictionary());
  for (const std::string text :
       {"kind ==", "kind = 1", "kind =>", "cost  7", "cost x", "pos \n (", "error  stop",
        "error stopped", "x.concat", "concat.x", "concat..x", "length.x", "end ."}) {
    // Texts that begin with "x." have their token at 2 to 8, as "concat" and "length" both have
    // six letters. In the others the token starts at 0 and ends at the first blank or dot.
    const std::size_t end = text.find_first_of(" .");
    const GuardPass::Verdict whole = guards.decide(text, text.starts_with("x.") ? 2 : 0,
                                                   text.starts_with("x.") ? 8 : end, {}, false);
    // The cuts start right at the token's end, so the token itself is whole in each piece.
    for (std::size_t cut = text.starts_with("x.") ? 8 : end; cut <= text.size(); ++cut) {
      const std::string_view piece = std::string_view(text).substr(0, cut);
      const GuardPass::Verdict part = guards.decide(piece, text.starts_with("x.") ? 2 : 0,
                                                    text.starts_with("x.") ? 8 : end, {}, true);
      // "kind =" cut from "kind = 1" must be Open, since "==" or "=>" could still follow. With the
      // blank after it the answer is already Holds, as for the whole text.
      EXPECT_TRUE(part == GuardPass::Verdict::Open || part == whole) << text << " cut " << cut;
    }
  }
}

TEST(GuardPassTest, FileRunAndFilterAgreeWithTheReferenceOnRandomTexts) {
  const CompiledDictionary d = guardedDictionary();
  testing_support::RandomText random(32);
  // In Shift-JIS a lone \x83 takes the first byte of the next word, so "pos" after it leaves the
  // token "os". \x83\x61 is one character there, but in single-byte mode its second byte is a
  // letter.
  const std::vector<std::string> words = {
      "pos", "End", "error", "STOP", "concat", "length", "str",     "x", "(",
      ".",   "..",  " ",     "\n",   "\t",     "kind",   "=",       ">", "cost",
      "42",  "{",   "}",     "'",    "\x83",   "\r",     "\x83\x61"};
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (std::size_t n = random.pick(14); n > 0; --n) text += words[random.pick(words.size() - 1)];
    for (const ScanMode mode : {ScanMode::SingleByte, ScanMode::ShiftJis}) {
      const std::string expected = referenceText(d, mode, text);
      ASSERT_EQ(convertedText(d, mode, text), expected) << "'" << text << "'";
      // 30 of the 3000 rounds also write a file, once for each scan mode and in a fresh folder.
      if (round % 100 == 0) {
        const testing_support::TempFolder folder("recase-guards");
        convertFile(folder.write("in.txt", text), folder.path("out.txt"), d, mode, TextMode::Unix);
        ASSERT_EQ(folder.read("out.txt"), expected) << "'" << text << "'";
      }
    }
  }
}

TEST(GuardPassTest, IsInactiveWithoutGuards) {
  const CompiledDictionary d = dictionaryOf({{"{", "}"}}, {"END"}, {"Pos"});
  EXPECT_FALSE(GuardPass(d).active());
  // With no member rule, even the end right after a "." is respelled.
  EXPECT_EQ(convertedText(d, ScanMode::SingleByte, "a.end pos"), "a.END Pos");
}

}  // namespace
}  // namespace recase
