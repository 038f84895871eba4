// The conversion run through the built program, with compiled dictionaries written by hand.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/run_program.h"

namespace recase::e2e {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;
using Words = std::vector<std::string>;

std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Keys compare as unsigned bytes; a key that begins another comes first.
bool keyAfter(const std::string& a, const std::string& b) {
  const std::string x = upper(a), y = upper(b);
  for (std::size_t i = 0; i < x.size() && i < y.size(); ++i)
    if (x[i] != y[i]) return static_cast<unsigned char>(x[i]) > static_cast<unsigned char>(y[i]);
  return x.size() > y.size();
}

int slotOf(const std::string& word) {
  const char first = upper(word)[0];
  return first >= 'A' && first <= 'Z' ? first - 'A' + 1 : 27;
}

// The text of a compiled dictionary file for these lists: the two header lines, the pairs, the
// 27 index lines of 33 bytes, then each table's count and spellings in sorted order; CR LF.
std::string compiledText(const Pairs& pairs, Words keywords, Words idents) {
  std::array<Words*, 2> tables = {&keywords, &idents};
  for (Words* table : tables) {
    Words& t = *table;
    for (std::size_t i = 0; i + 1 < t.size(); ++i)
      for (std::size_t j = i + 1; j < t.size(); ++j)
        if (keyAfter(t[i], t[j])) std::swap(t[i], t[j]);
  }
  std::string text = "File for RECASE        RECASE  written by the conversion tests\r\n";
  text += "Never edit this file!\r\n" + std::to_string(pairs.size()) + "\r\n";
  for (const auto& [start, end] : pairs) text += start + "\r\n" + end + "\r\n";
  for (int slot = 1; slot <= 27; ++slot) {
    text += slot <= 26 ? static_cast<char>('A' + slot - 1) : '_';
    for (const Words* table : tables) {
      int first = 0, count = 0;
      for (std::size_t i = 0; i < table->size(); ++i)
        if (slotOf((*table)[i]) == slot) {
          if (first == 0) first = static_cast<int>(i + 1);
          ++count;
        }
      char fields[20];
      std::snprintf(fields, sizeof fields, "%8d%8d", first, count);
      text += fields;
    }
    text += "\r\n";
  }
  for (const Words* table : tables) {
    text += std::to_string(table->size()) + "\r\n";
    for (const std::string& word : *table) text += word + "\r\n";
  }
  return text;
}

const Pairs kPascalPairs = {{"{", "}"}, {"'", "'"}, {"//", ""}};
const Words kPascalKeywords = {"begin", "end"};
const Words kPascalIdents = {"WriteLn"};

// A sandbox whose program has the Pascal dictionary (or the one given) compiled next to it.
struct ConversionBox {
  explicit ConversionBox(const Pairs& pairs = kPascalPairs, const Words& keywords = kPascalKeywords,
                         const Words& idents = kPascalIdents) {
    box.write("recase.$$$", compiledText(pairs, keywords, idents));
  }
  Sandbox box;
};

// The region and marker rules, each row a fresh program and dictionary, through standard input
// and output.
TEST(ConversionRunTest, ConvertsCodeAndKeepsRegions) {
  struct Case {
    std::string what;
    Pairs pairs;
    Words keywords;
    std::vector<std::string> args;
    std::string input, want;
  };
  const Words keywords = {"begin", "end", "rem"};
  const Pairs rem = {{"REM", ""}};
  const Pairs three = {{"(", ")"}, {"(*", "*)"}, {"'", "'"}};
  // clang-format off
  const std::vector<Case> cases = {
      {"worked example", kPascalPairs, keywords, {},
       "BEGIN x:=1; {Begin} End\r\n", "begin x:=1; {Begin} end\r\n"},
      {"string and line comment", kPascalPairs, keywords, {},
       "writeln('end'); // END\r\n", "WriteLn('end'); // END\r\n"},
      {"region across lines", kPascalPairs, keywords, {},
       "{ open\r\nstill END } end\r\nEND\r\n", "{ open\r\nstill END } end\r\nend\r\n"},
      {"empty lines inside a region", kPascalPairs, keywords, {},
       "END {\r\n\r\n\r\nEND\r\n} END\r\n", "end {\r\n\r\n\r\nEND\r\n} end\r\n"},
      {"line comment as the last thing on a line", kPascalPairs, keywords, {},
       "x := 1; //\r\n\r\nEND.\r\n", "x := 1; //\r\n\r\nend.\r\n"},
      {"start marker of identifier bytes", rem, keywords, {},
       "REM BEGIN\r\nx REM\r\nEND\r\n", "rem BEGIN\r\nx rem\r\nend\r\n"},
      {"marker inside a word", rem, keywords, {},
       "PREMIUM END\r\nrem BEGIN\r\n", "PREMIUM END\r\nrem begin\r\n"},
      {"end marker sought after the start marker", {{"/*", "*/"}}, keywords, {},
       "/*/ END */ END\r\n", "/*/ END */ end\r\n"},
      {"exchange decides between markers at one place", three, keywords, {},
       "(* a ) END *)\r\n(* b ) END *)\r\n", "(* a ) END *)\r\n(* b ) END *)\r\n"},
      {"no exchange with two pairs", {three[0], three[1]}, keywords, {},
       "(* a ) END *)\r\n", "(* a ) end *)\r\n"},
      {"the order stays for the next line", {three[0], three[1]}, keywords, {},
       "(x) END\r\n(* a ) END *)\r\n", "(x) end\r\n(* a ) END *)\r\n"},
      {"marker at a trail byte, Shift-JIS", {{"\\", ""}}, keywords, {"-J"},
       "\x95\x5C" "END\r\n", "\x95\x5C" "end\r\n"},
      {"marker at a trail byte, single-byte", {{"\\", ""}}, keywords, {"-A"},
       "\x95\x5C" "END\r\n", "\x95\x5C" "END\r\n"},
      {"trail byte that is a letter, Shift-JIS", kPascalPairs, {"Aend"}, {"-J"},
       "\x83\x41" "END aend\r\n", "\x83\x41" "END Aend\r\n"},
      {"trail byte that is a letter, single-byte", kPascalPairs, {"Aend"}, {"-A"},
       "\x83\x41" "END aend\r\n", "\x83\x41" "end Aend\r\n"},
      {"the last of -A and -J decides", {{"\\", ""}}, keywords, {"-J", "-A"},
       "\x95\x5C" "END\r\n", "\x95\x5C" "END\r\n"},
  };
  // clang-format on
  for (const Case& c : cases) {
    ConversionBox run(c.pairs, c.keywords);
    const RunResult result = run.box.run(c.args, c.input);
    EXPECT_EQ(result.status, 0) << c.what;
    EXPECT_EQ(visible(result.output), visible(c.want)) << c.what;
  }
}

std::string repeated(const std::string& unit, std::size_t bytes) {
  std::string text;
  text.reserve(bytes + unit.size());
  while (text.size() < bytes) text += unit;
  return text;
}

// One line of several megabytes full of markers is converted whole, in both scan modes. The
// second dictionary has an end marker that is a lone lead byte, so in Shift-JIS each piece of
// code text starts at a byte that the search before it passed over as a trail byte, while one
// start marker never occurs at all.
TEST(ConversionRunTest, ConvertsAVeryLongLineWhole) {
  struct Case {
    Pairs pairs;
    std::string unit, want;
  };
  const std::vector<Case> cases = {
      {{{"{", "}"}, {"'", "'"}, {"(*", "*)"}, {"//", ""}},
       "END {x} 'y' (*z*) ",
       "end {x} 'y' (*z*) "},
      {{{"<", "\x81"}, {"Z", ""}}, "END <x\x81 ", "end <x\x81 "},
  };
  for (const Case& c : cases)
    for (const std::string mode : {"-A", "-J"}) {
      ConversionBox run(c.pairs);
      const std::size_t bytes = 4 << 20;
      run.box.write("in.pas", repeated(c.unit, bytes) + "\r\n" + c.unit);
      const RunResult result = run.box.run({mode, "-Rin.pas", "-Wout.pas"});
      EXPECT_EQ(result.status, 0) << visible(result.output);
      const std::string want = repeated(c.want, bytes) + "\r\n" + c.want + "\r\n";
      EXPECT_TRUE(run.box.read("out.pas") == want) << mode << " " << visible(c.unit);
    }
}

// In Unix text the output is the input with some letters in another case: same length, same
// bytes after upper-casing, whatever the line ends, 0x1A bytes, markers and lead bytes in it.
TEST(ConversionRunTest, UnixTextChangesOnlyLetterCase) {
  const std::vector<std::string> pieces = {
      "begin", "END", "wRiTeLn", "x",  "_1",   " ",    "{",    "}",        "'",   "//",
      "/",     "*",   "\r",      "\n", "\r\n", "\x1A", "\x81", "\x95\x5C", "\xE0"};
  ConversionBox run;
  std::mt19937 random(7);
  auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n)(random);
  };
  int changed = 0;
  for (int round = 0; round < 150; ++round) {
    std::string input;
    for (std::size_t n = pick(round % 10 == 0 ? 2000 : 80); n > 0; --n)
      input += pieces[pick(pieces.size() - 1)];
    const std::vector<std::string> args = {"-U", round % 2 == 0 ? "-A" : "-J"};
    const RunResult result = run.box.run(args, input);
    ASSERT_EQ(result.status, 0);
    ASSERT_EQ(result.output.size(), input.size()) << visible(input);
    ASSERT_EQ(upper(result.output), upper(input)) << visible(input);
    changed += result.output != input;
  }
  EXPECT_GT(changed, 50);  // most inputs hold words to respell outside regions
}

TEST(ConversionRunTest, ConvertsFromAFileToAFile) {
  ConversionBox run;
  run.box.write("in.pas", "BEGIN\r\n  WRITELN('End') { END }\r\nEND.\r\n");
  const RunResult result = run.box.run({"-Rin.pas", "-Wout.pas"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(run.box.read("out.pas"), "begin\r\n  WriteLn('End') { END }\r\nend.\r\n");
}

TEST(ConversionRunTest, RefusesTheInputAsOutput) {
  const std::string input = "BEGIN END\r\n";
  struct Case {
    std::string what;
    std::vector<std::string> args;
    std::string stdoutName;  // standard output redirected onto this file of the folder
    std::string inputName;   // as the message names it
  };
  const std::vector<Case> cases = {
      {"same name", {"-Rin.pas", "-Win.pas"}, "", "in.pas"},
      {"hard link", {"-Rin.pas", "-Wlink.pas"}, "", "in.pas"},
      {"symbolic link", {"-Rsym.pas", "-Win.pas"}, "", "sym.pas"},
      {"standard output onto the input", {"-Rin.pas"}, "in.pas", "in.pas"},
      {"/dev/stdout onto the input", {"-Rin.pas", "-W/dev/stdout"}, "in.pas", "in.pas"},
      {"fd 1 onto the input", {"-Rin.pas", "-W/proc/self/fd/1"}, "in.pas", "in.pas"},
      {"standard input as the output", {"-W/dev/stdin"}, "", "standard input"},
  };
  for (const Case& c : cases) {
    ConversionBox run;
    run.box.write("in.pas", input);
    ASSERT_EQ(::link(run.box.path("in.pas").c_str(), run.box.path("link.pas").c_str()), 0);
    ASSERT_EQ(::symlink("in.pas", run.box.path("sym.pas").c_str()), 0);
    const RunResult result = run.box.run(c.args, input, c.stdoutName);
    EXPECT_EQ(result.status, 14) << c.what;
    EXPECT_EQ(result.errors, c.inputName + " is also the output file!\r\n") << c.what;
    EXPECT_EQ(result.output, "") << c.what;
    EXPECT_EQ(run.box.read("in.pas"), input) << c.what;  // nothing was written into it
  }
}

TEST(ConversionRunTest, ReportsAFullDisk) {
  ConversionBox run;
  run.box.write("in.pas", repeated("BEGIN END\r\n", 1 << 20));
  const RunResult result = run.box.run({"-Rin.pas", "-W/dev/full"});
  EXPECT_EQ(result.status, 101);
  EXPECT_TRUE(result.errors.starts_with("Runtime error 101 at ")) << visible(result.errors);
  const std::string line = "recase: cannot write /dev/full: No space left on device\r\n";
  EXPECT_EQ(result.errors.size(),
            std::string("Runtime error 101 at 0000:0000.\r\n").size() + line.size());
  EXPECT_TRUE(result.errors.ends_with(line)) << visible(result.errors);
}

TEST(ConversionRunTest, StopsBeforeTheOutputWithoutACompiledDictionary) {
  Sandbox box;
  box.write("in.pas", "BEGIN\r\n");
  const RunResult result = box.run({"-Rin.pas", "-Wout.pas"});
  EXPECT_EQ(result.status, 2);
  EXPECT_TRUE(result.errors.starts_with("Runtime error 002 at ")) << visible(result.errors);
  EXPECT_EQ(result.output, "");
  EXPECT_FALSE(box.exists("out.pas"));
}

TEST(ConversionRunTest, LeavesTheOutputAloneWhenTheInputCannotBeRead) {
  for (const std::string input : {"missing.pas", "."}) {
    ConversionBox run;
    run.box.write("out.pas", "keep me\r\n");
    const RunResult result = run.box.run({"-R" + input, "-Wout.pas"});
    EXPECT_EQ(result.status, 13) << input;
    EXPECT_EQ(run.box.read("out.pas"), "keep me\r\n") << input;
  }
}

}  // namespace
}  // namespace recase::e2e
