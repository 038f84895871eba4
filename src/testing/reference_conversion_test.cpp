#include "testing/reference_conversion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/reference_tables.h"

namespace recase::testing_support {
namespace {

constexpr bool kIdent = true, kOther = false;

struct Piece {
  std::string text;
  bool identifier;
  friend bool operator==(const Piece&, const Piece&) = default;
};

std::vector<Piece> tokensOf(std::string_view chunk, ScanMode mode) {
  std::vector<Piece> tokens;
  while (!chunk.empty()) {
    const Token token = nextToken(chunk, mode);
    tokens.push_back({std::string(token.text), token.identifier});
  }
  return tokens;
}

std::string shown(const std::vector<Piece>& tokens) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (const Piece& p : tokens) {
    text += "[";
    for (const char c : p.text) {
      const auto b = static_cast<unsigned char>(c);
      if (b < 0x20 || b >= 0x7F) {
        text += std::string("\\x") + kHex[b >> 4] + kHex[b & 15];
      } else {
        text += c;
      }
    }
    text += p.identifier ? "]ident" : "]other";
  }
  return text;
}

TEST(NextTokenTest, CutsRunsOfOneClass) {
  constexpr ScanMode kSingle = ScanMode::SingleByte;
  constexpr ScanMode kDbcs = ScanMode::ShiftJis;
  struct Case {
    std::string chunk;
    ScanMode mode;
    std::vector<Piece> tokens;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"ab+c", kSingle, {{"ab", kIdent}, {"+", kOther}, {"c", kIdent}}},
      {"BEGIN x:=1; {", kSingle,
       {{"BEGIN", kIdent}, {" ", kOther}, {"x", kIdent}, {":=", kOther}, {"1", kIdent},
        {"; {", kOther}}},
      {"x", kSingle, {{"x", kIdent}}},
      {"+", kSingle, {{"+", kOther}}},
      {"2nd_var", kSingle, {{"2nd_var", kIdent}}},
      {"ab+c", kDbcs, {{"ab", kIdent}, {"+", kOther}, {"c", kIdent}}},
      // The second byte of a double-byte character is a letter.
      {"\x83\x41" "bc", kSingle, {{"\x83", kOther}, {"Abc", kIdent}}},
      {"\x83\x41" "bc", kDbcs, {{"\x83\x41", kOther}, {"bc", kIdent}}},
      {"=\x82\xA0;", kDbcs, {{"=\x82\xA0;", kOther}}},
      // A lead byte takes the next byte even when that is another lead byte.
      {"\x81\x81" "A", kDbcs, {{"\x81\x81", kOther}, {"A", kIdent}}},
      {"\x81\x81\x81" "A", kDbcs, {{"\x81\x81\x81" "A", kOther}}},
      {"\x81\x81\x81" "A", kSingle, {{"\x81\x81\x81", kOther}, {"A", kIdent}}},
      // A lead byte at the end of the chunk ends its token.
      {"ab\x83", kDbcs, {{"ab", kIdent}, {"\x83", kOther}}},
      {"\x83", kDbcs, {{"\x83", kOther}}},
      {"a\x83\x41\x83", kDbcs, {{"a", kIdent}, {"\x83\x41\x83", kOther}}},
      // Bytes of 0x80 and above are never identifier bytes.
      {"a\xE9" "b", kSingle, {{"a", kIdent}, {"\xE9", kOther}, {"b", kIdent}}},
      {"a\xA0" "b", kDbcs, {{"a", kIdent}, {"\xA0", kOther}, {"b", kIdent}}},
  };
  // clang-format on
  for (const Case& c : cases) {
    const std::vector<Piece> got = tokensOf(c.chunk, c.mode);
    EXPECT_EQ(got, c.tokens) << "chunk " << shown({{c.chunk, kOther}}) << " mode "
                             << static_cast<int>(c.mode) << ": got " << shown(got);
  }
}

TEST(NextTokenTest, ReadsNothingPastTheChunk) {
  // The chunk is the front of a longer line and ends with a lead byte.
  const std::string line =
      "x\x83"
      "A rest";
  std::string_view chunk(line.data(), 2);
  EXPECT_EQ(nextToken(chunk, ScanMode::ShiftJis).text, "x");
  const Token last = nextToken(chunk, ScanMode::ShiftJis);
  EXPECT_EQ(last.text, "\x83");
  EXPECT_EQ(last.text.data(), line.data() + 1);
  EXPECT_TRUE(chunk.empty());
}

// Each region kind, line after line through one converter: the text of every region stays, the
// code around it is respelled.
TEST(ReferenceConverterTest, ConvertsEachRegionKind) {
  struct Case {
    Words list;
    std::vector<std::string> lines, want;
  };
  // clang-format off
  const std::vector<Case> cases = {
      // Nesting, also across lines.
      {{" nest { }"}, {"begin { a { b } end } end"}, {"BEGIN { a { b } end } END"}},
      {{" nest { }"}, {"{ a {", "b } end", "} end"}, {"{ a {", "b } end", "} END"}},
      {{" nest (* *)"}, {"(* (* *) end *) end (*)*) end"}, {"(* (* *) end *) END (*)*) END"}},
      // Directives switch it, in either case; "off" nests only after one.
      {{" nest { }", " mode off {$mode delphi", " mode on {$mode objfpc"},
       {"{$MODE Delphi} begin { a { b } end } end", "{$mode objfpc} { { } end } end"},
       {"{$MODE Delphi} BEGIN { a { b } END } END", "{$mode objfpc} { { } end } END"}},
      {{" nest { } off"}, {"{ { } end } end"}, {"{ { } END } END"}},
      {{" nest { } off", " mode on {$mode fpc"}, {"{$mode fpc}{ { } end } end"},
       {"{$mode fpc}{ { } end } END"}},
      {{" nest { }", " nest (* *)", " mode off {$mode tp"}, {"{$mode tp}(* (* *) end *) end"},
       {"{$mode tp}(* (* *) END *) END"}},  // one mode for every nesting pair
      // Tagged: the same tag closes, the tag is no code; a digit begins no tag.
      {{" tagged $~$ $~$"}, {"begin $body$ end $$ end $body$ end"},
       {"BEGIN $body$ end $$ end $body$ END"}},
      {{" tagged $~$ $~$"}, {"$a$ begin", "end $a$ end $1 end"}, {"$a$ begin", "end $a$ END $1 END"}},
      {{" tagged $~$ $~$"}, {"$$ end $$ end"}, {"$$ end $$ END"}},
      {{" tagged [~[ ]~] ="}, {"[==[ end ]] end ]==] end [[x]] x"},
       {"[==[ end ]] end ]==] END [[x]] X"}},
      {{" tagged R\"~( )~\""}, {"x R\"d( end )\" end )d\" end"}, {"X R\"d( end )\" end )d\" END"}},
      // Line start only; the line's end closes it.
      {{" line-start \\ ", "\" \""}, {"\\echo end \"", "end \\ end"}, {"\\echo end \"", "END \\ END"}},
      {{" line-start C ", " line-start * ", "! "}, {"C end", " end ! end", "*end", "xC end"},
       {"C end", " END ! end", "*end", "xC END"}},
      // Line-bounded, with and without a continuation.
      {{" bounded ' '"}, {"x := 'abc;", "begin end."}, {"X := 'abc;", "BEGIN END."}},
      {{" bounded ' ' &"}, {"s = 'abc & ", "  end' end", "t = 'x", "end"},
       {"s = 'abc & ", "  end' END", "t = 'x", "END"}},
      // Word pairs: whole tokens in any case, both code text.
      {{" word asm end", "{ }"}, {"begin asm { x } out dx,al; fasm x end", "end; Asm x END x"},
       {"BEGIN asm { x } out dx,al; fasm x END", "END; Asm x END X"}},
      // Inside one the other pairs are regions, the end word counts outside them only, and
      // not right after a barred byte.
      {{" word asm end @", "{ }", "// ", " bounded ' '"},
       {"begin asm x { the end } x", "jmp @End // end", "@end: mov al, 'end' end; end"},
       {"BEGIN asm x { the end } x", "jmp @End // end", "@end: mov al, 'end' END; END"}},
      {{" word asm end", "{ }"}, {"asm x @end x"}, {"asm x @END X"}},
      // Across lines: a comment stays open, a line-bounded string and a line comment close.
      {{" word asm end", " nest { }", "// ", " bounded ' '"},
       {"asm { a { b", "end } end } x 'x", "end x // c", "end x"},
       {"asm { a { b", "end } end } x 'x", "END X // c", "END X"}},
      // A plain pair's start marker is code text, as ever; at one place the first pair wins.
      {{"// ", " nest { }"}, {"end// end"}, {"END// end"}},
      {{" line-start { ", " nest { }"}, {"{ a } end", "x { a } end"}, {"{ a } end", "X { a } END"}},
      // Code bodies: a tagged pair right after a body word (blanks and line ends between) holds
      // code with its own regions; the tags stay.
      {{" tagged $~$ $~$", " body AS", " body do", "' '", "-- "},
       {"x as $b$ begin 'end' $$ end $$ -- end", "end $b$ end"},
       {"X as $b$ BEGIN 'end' $$ end $$ -- end", "END $b$ END"}},
      {{" tagged $~$ $~$", " body AS"}, {"x AS", "  \t$f$ end $f$ end"},
       {"X AS", "  \t$f$ END $f$ END"}},
      // Whole regions between the word and the opening, a comment or a string, pass it on.
      {{" tagged $~$ $~$", " body AS", "-- ", "' '"},
       {"as ( $$ end $$", "as -- c", "$$ end $$", "xas $$ end $$ end", "as 'a' $$ end $$",
        "as 'a' x $$ end $$"},
       {"as ( $$ end $$", "as -- c", "$$ END $$", "xas $$ end $$ END", "as 'a' $$ END $$",
        "as 'a' X $$ end $$"}},
      // Its closing ends whatever is open inside; a tagged pair inside is one region.
      {{" tagged $~$ $~$", " body DO", "' '"}, {"do $$ end 'x $$ end"}, {"do $$ END 'x $$ END"}},
      {{" tagged $~$ $~$", " body DO", " body AS"}, {"do $a$ as $b$ end $b$ end $a$ end"},
       {"do $a$ as $b$ end $b$ END $a$ END"}},
      {{" tagged $~$ $~$", " body AS", "/* */"}, {"as $$ begin /* end", "end */ end $$ end"},
       {"as $$ BEGIN /* end", "end */ END $$ END"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    const CompiledDictionary d = dictionaryOfLines(c.list, {"BEGIN", "END", "X"}, {});
    ReferenceConverter reference(d, ScanMode::SingleByte);
    for (std::size_t i = 0; i < c.lines.size(); ++i)
      EXPECT_EQ(reference.convertLine(c.lines[i]), c.want[i]) << c.list[0] << " line " << i;
  }
}

}  // namespace
}  // namespace recase::testing_support
