#include "convert/run_pipeline.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "convert/conversion_plan.h"
#include "convert/convert_file.h"
#include "convert/line_converter.h"
#include "dictionary/spelling_guards.h"
#include "testing/reference_conversion.h"
#include "testing/reference_tables.h"
#include "testing/temp_folder.h"

namespace recase {
namespace {

using namespace testing_support;

// An input of many buffers: words, markers, some Shift-JIS, all three line ends (or none, for
// one long line), regions that run over many lines, so that runs begin inside regions, and a
// long stretch of identifier bytes where a line cannot be cut.
std::string manyBuffersOfText(std::mt19937& random, std::size_t size, bool lineEnds,
                              bool uncut = true) {
  std::vector<std::string> pieces = {"Begin ", "END", " x1 ",     "writeln", "(",  "*",
                                     ")",      "{",   "}",        "'",       "//", " ",
                                     "  ",     "_b",  "\x81\x40", "\x95{",   ";"};
  if (lineEnds) pieces.insert(pieces.end(), {"\r\n", "\r\n", "\r\n", "\r", "\n", "(* a\r\nb *)"});
  std::string text;
  while (text.size() < size) {
    text += pieces[random() % pieces.size()];
    if (random() % 5000 == 0) text += "{" + std::string(300000, 'k') + "}";  // a long region
    if (uncut && random() % 20000 == 0) text += " " + std::string(1500000, 'e') + " ";
  }
  return text;
}

// The whole conversion of a large input, in lines or one long line, gives, to the byte, what its
// lines converted one by one give, whatever threads convert which pieces.
TEST(RunPipelineTest, ConvertsLargeInputsAsLineByLine) {
  const TempFolder folder("recase-pipeline");
  const std::string in = folder.path("in.pas"), out = folder.path("out.pas");
  std::mt19937 random(99);
  const Pairs pairs = {{"{", "}"}, {"(*", "*)"}, {"'", "'"}, {"//", ""}};
  for (const ScanMode mode : {ScanMode::SingleByte, ScanMode::ShiftJis}) {
    for (const TextMode textMode : {TextMode::Dos, TextMode::Unix}) {
      for (const int shape : {0, 1, 2}) {
        // Lines; one long line and a short one; a long first line before many lines.
        std::string input = manyBuffersOfText(random, 3'000'000, shape == 0, shape == 0);
        if (shape == 1) input += "\r\nEnd {x} tail";
        if (shape == 2)
          input = manyBuffersOfText(random, 1'000'000, false, false) + "\r\n" +
                  manyBuffersOfText(random, 2'000'000, true);
        if (textMode == TextMode::Dos && mode == ScanMode::ShiftJis)
          input.insert(2'500'000,
                       "ab\x1A"
                       "cd");  // ends the input
        std::ofstream(in, std::ios::binary) << input;

        CompiledDictionary d = dictionaryOf(pairs, {"begin", "end"}, {"WriteLn", "X1", "_B"});
        const ConversionPlan plan = planConversion(d.comments, mode, textMode, Build::Fast);
        ASSERT_TRUE(plan.byBlocks());
        {
          const SpellingIndex index(d);
          const RunConverter converter(d.comments, index, plan);
          BlockReader inputFile(in, textMode, {1, 0});
          OutputFile outputFile(out, {1, 1});
          convertRuns(inputFile, outputFile, converter, textMode);
          outputFile.close();
        }
        std::ifstream file(out, std::ios::binary);
        const std::string got{std::istreambuf_iterator<char>(file),
                              std::istreambuf_iterator<char>()};

        const std::string read =
            textMode == TextMode::Dos ? input.substr(0, input.find('\x1A')) : input;
        LineConverter lines(d, mode);
        std::string want;
        for (auto [line, end] : cutLines(read, textMode)) {
          lines.convertLine(line);
          want += line + (textMode == TextMode::Unix ? end : "\r\n");
        }
        ASSERT_EQ(got.size(), want.size())
            << "mode " << static_cast<int>(mode) << " text " << static_cast<int>(textMode);
        ASSERT_TRUE(got == want) << "first difference at "
                                 << std::distance(
                                        got.begin(),
                                        std::mismatch(got.begin(), got.end(), want.begin()).first);
      }
    }
  }
}

// The conversion of `input` by a file run gives what the lines converted one by one by the
// kinds give.
void expectAsLinesByKinds(const TempFolder& folder, const CompiledDictionary& d,
                          const std::string& input, TextMode textMode) {
  ASSERT_TRUE(planConversion(d.comments, ScanMode::SingleByte, textMode).checksKinds);
  const std::string in = folder.path("in.pas"), out = folder.path("out.pas");
  std::ofstream(in, std::ios::binary) << input;
  convertFile(in, out, d, ScanMode::SingleByte, textMode);
  std::ifstream file(out, std::ios::binary);
  const std::string got{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};

  LineConverter lines(d, ScanMode::SingleByte);
  std::string want;
  for (auto [line, end] : cutLines(input, textMode)) {
    lines.convertLine(line);
    want += line + (textMode == TextMode::Unix ? end : "\r\n");
  }
  ASSERT_EQ(got.size(), want.size());
  ASSERT_TRUE(got == want) << "first difference at "
                           << std::distance(
                                  got.begin(),
                                  std::mismatch(got.begin(), got.end(), want.begin()).first);
}

// A large Pascal text by the blocks that check the region kinds: the pieces where a comment
// nests, a string runs to its line's end or the mode has changed it come out as the lines by
// the kinds give them, and so do all the others, whatever the pieces and threads.
TEST(RunPipelineTest, ConvertsRegionKindsAsTheLinesByKinds) {
  const TempFolder folder("recase-pipeline");
  std::mt19937 random(31);
  const Words list = {" nest { }",       " nest (* *)",         " bounded ' '",       "// ",
                      " word asm end @", " mode off {$mode tp", " mode on {$mode fpc"};
  const std::vector<std::string> pieces = {"Begin ",
                                           "END",
                                           " x1 ",
                                           "writeln",
                                           "(x)",
                                           "a*b",
                                           "{ c }",
                                           "(* c *)",
                                           "'s'",
                                           "// c",
                                           " ",
                                           "\r\n",
                                           "\n",
                                           "{ a\r\nb }",
                                           "(* a\r\n\r\nb *)",
                                           "; ",
                                           " asm mov { end } x END",
                                           "Asm\r\n '{' (* END",
                                           " asm jmp @End { a\r\nEND } 'end\r\n// end\r\nx END"};
  const std::vector<std::string> rare = {"{ a { b } END }", "(* (* *) END *)", "'a\r\nEND",
                                         "{$MODE TP}",      "{$mode fpc}",     "{ (* }",
                                         "{ a\r\n"};
  const CompiledDictionary d = dictionaryOfLines(list, {"begin", "end"}, {"WriteLn", "X1"});
  for (const TextMode textMode : {TextMode::Dos, TextMode::Unix}) {
    std::string input;
    std::size_t deep = 0;
    while (input.size() < 6'000'000) {
      input += pieces[random() % pieces.size()];
      if (random() % 100000 == 0) input += rare[random() % rare.size()];
      // The mode changed in one piece, and a nested comment pieces later (each after whatever
      // region was open).
      if (input.size() % 1'000'000 < 8)
        input += std::string(" *) } \r\n") +
                 (input.size() % 2'000'000 < 8 ? "{$MODE TP}" : "{ a { b } END }\r\n");
      // A comment two deep over several pieces, left where the pieces after it are converted.
      if (deep == 0 && input.size() > 2'500'000) {
        input += " *) } \r\n{$mode fpc}\r\n{ deep { deeper\r\n";
        deep = input.size();
      } else if (deep != 0 && deep < 5'000'000 && input.size() > 4'700'000) {
        input += "} }\r\n";
        deep = 5'000'000;
      }
    }
    expectAsLinesByKinds(folder, d, input, textMode);
  }
}

// Pieces in a comment two deep over many pieces (mostly not converted at all), in comments two
// deep that end a piece or two after they begin, the pieces after their ends, pieces that begin in
// code text or in a comment and hold nested comments, and a mode changed by a piece just before
// others are taken.
TEST(RunPipelineTest, ConvertsDeepAndNestedCommentsAcrossPieces) {
  const TempFolder folder("recase-pipeline");
  const Words list = {" nest { }",       " nest (* *)",         " bounded ' '",       "// ",
                      " word asm end @", " mode off {$mode tp", " mode on {$mode fpc"};
  const CompiledDictionary d = dictionaryOfLines(list, {"begin", "end"}, {"WriteLn", "X1"});
  auto repeated = [](const std::string& line, std::size_t bytes) {
    std::string text;
    while (text.size() < bytes) text += line;
    return text;
  };
  const std::string code = "begin x1 := a*b; END; writeln('s') // c\r\n";
  const std::string deep = "Begin { c } END (* x *)\r\n";
  // Comments of 40 KB, some with a nested comment, so that pieces begin inside them.
  std::string comments;
  for (int i = 0; comments.size() < 3'000'000; ++i)
    comments += "(* begin\r\n" + repeated(" END x1\r\n", 40'000) +
                (i % 3 == 0 ? "(* nested *)" : "") + " *) " + code +
                (i % 5 == 0 ? "{ a { b } }" : "");
  // Comments two deep that end a piece or two after they begin, mostly in pieces taken before
  // the text was known to be in them; and one inside an assembler block, whose end word counts
  // only once the comment is closed.
  std::string shortDeep;
  for (std::size_t i = 0; i < 6; ++i)
    shortDeep += "{ short { deep\r\n" + repeated(deep, 150'000 + i * 110'000) + "} }\r\n" +
                 repeated(code, 600'000);
  const std::string input = repeated(code, 1'500'000) + "asm { deep { deeper\r\n" +
                            repeated(deep, 3'000'000) + "} } x1 end; " + repeated(code, 500'000) +
                            "{ deep { deeper\r\n" + repeated(deep, 12'000'000) + "} }\r\n" +
                            repeated(code, 2'000'000) + shortDeep + comments +
                            repeated(code + "{ a { b } END }\r\n", 2'000'000) + "{$mode tp}\r\n" +
                            repeated(code + "{ a { b } END }\r\n", 3'000'000);
  for (const TextMode textMode : {TextMode::Dos, TextMode::Unix})
    expectAsLinesByKinds(folder, d, input, textMode);
}

// Guards on the blocks: a call after blank lines over whole pieces, a word before the next
// one, words next to the member byte, at pieces' ends and anywhere, come out as the guards
// applied to the whole text give them, in both text modes, with region kinds the blocks check
// and with plain pairs.
TEST(RunPipelineTest, AppliesGuardsAsToTheWholeText) {
  const TempFolder folder("recase-pipeline");
  const std::string in = folder.path("in.pas"), out = folder.path("out.pas");
  std::mt19937 random(32);
  const std::vector<std::string> pieces = {"Length(x) ",
                                           "length \r\n (y)",
                                           "LENGTH\r\n",
                                           "x.end ",
                                           "END.",
                                           "a..End ",
                                           "error stop ",
                                           "ERROR\r\n\t Stop",
                                           "error\r\n",
                                           "stop\r\n",
                                           "(\r\n",
                                           " x1 ",
                                           "{ length (x) }",
                                           "'error stop'",
                                           " Begin ",
                                           "\r\n",
                                           "\n",
                                           "; ",
                                           "x.",
                                           ".x1",
                                           "(* a\r\nb *)",
                                           "kind",
                                           " = ",
                                           "=",
                                           "cost ",
                                           "7",
                                           "{ recase: off }",
                                           "{ recase: on }",
                                           "// recase: off-line\r\n"};
  std::string input;
  bool nested = false;
  while (input.size() < 7'000'000) {
    input += pieces[random() % pieces.size()];
    // Now and then a stretch of blank lines longer than a piece; comments over many lines, so
    // that pieces begin in them, with guarded words after them; nested comments.
    if (random() % 200'000 == 0) input += std::string(700'000, random() % 2 == 0 ? '\n' : ' ');
    if (random() % 2'000 == 0) {
      input += "(* ";
      for (int i = 0; i < 3'000; ++i) input += "x.end length\r\n";
      input += " *) x.end Length\r\n(y) length; error x1 { c }";
    }
    if (random() % 50'000 == 0) input += "{ a { b } }";
    // Once, a comment longer than a piece that nests near its end: the piece that begins in it
    // is found to nest only when it is repaired.
    if (!nested && input.size() > 3'000'000) {
      nested = true;
      input += "{ ";
      for (int i = 0; i < 50'000; ++i) input += "x.end length\r\n";
      input += " { b } x1 } x.end Length\r\n(y) length; error x1 { c }";
    }
  }
  input += "length";  // the text's end decides
  const Words kinds = {" nest { }", " nest (* *)", " bounded ' '", "// ", " word asm end"};
  const Words plain = {"{ }", "(* *)", "' '", "// "};
  for (const Words& list : {kinds, plain}) {
    const CompiledDictionary d = guardedDictionaryOfLines(list);
    std::ofstream(in, std::ios::binary) << input;
    for (const TextMode textMode : {TextMode::Dos, TextMode::Unix}) {
      ASSERT_TRUE(planConversion(d.comments, ScanMode::SingleByte, textMode).byBlocks());
      convertFile(in, out, d, ScanMode::SingleByte, textMode);
      std::ifstream file(out, std::ios::binary);
      const std::string got{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
      // The lines converted with their own ends, the guards applied, then each line written.
      LineConverter lines(d, ScanMode::SingleByte);
      std::string converted;
      const auto cut = cutLines(input, textMode);
      for (auto [line, end] : cut) {
        lines.convertLine(line);
        converted += line + end;
      }
      applyGuardsLiterally(d, input, converted, ScanMode::SingleByte);
      applyOffOnLiterally(input, converted, textMode);
      std::string want;
      std::size_t at = 0;
      for (const auto& [line, end] : cut) {
        want += converted.substr(at, line.size()) +
                (textMode == TextMode::Unix ? end : std::string("\r\n"));
        at += line.size() + end.size();
      }
      ASSERT_EQ(got.size(), want.size());
      const auto diffAt = static_cast<std::size_t>(
          std::distance(got.begin(), std::mismatch(got.begin(), got.end(), want.begin()).first));
      ASSERT_TRUE(got == want) << "first difference at " << diffAt << ": got '"
                               << got.substr(diffAt > 200 ? diffAt - 200 : 0, 260) << "' want '"
                               << want.substr(diffAt > 200 ? diffAt - 200 : 0, 260) << "'";
    }
  }
}

}  // namespace
}  // namespace recase
