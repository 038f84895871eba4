#include "convert/text_conversion.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "convert/convert_file.h"
#include "dictionary/spelling_guards.h"
#include "testing/reference_conversion.h"
#include "testing/reference_tables.h"
#include "testing/temp_folder.h"

namespace recase {
namespace {

namespace fs = std::filesystem;
using testing_support::dictionaryOf;

std::string convertedInMemory(const TextConverter& converter, const std::string& text) {
  std::vector<char> bytes(text.begin(), text.end());
  bytes.resize(text.size() + 64, 'x');
  std::string grown;
  return std::string(converter.convert({bytes.data(), text.size()}, bytes.size(), grown));
}

// The bytes that the file conversion writes for `text`.
std::string convertedAsFile(CompiledDictionary& dictionary, ScanMode mode, TextMode textMode,
                            const std::string& text) {
  const testing_support::TempFolder folder("recase-textconv");
  convertFile(folder.write("in.txt", text), folder.path("out.txt"), dictionary, mode, textMode);
  return folder.read("out.txt");
}

TEST(TextConverterTest, GivesTheBytesOfTheFileConversion) {
  const std::vector<std::string> texts = {
      "",
      "begin end",
      "BEGIN x; { Begin } END\nbegin (* END\n*) end // END\r\nEnd\r",
      "END\rEND\r\nEND\n\nEND",  // every line end, a last line without one
      "Begin\n\x1A End\n",       // 0x1A: the end of DOS text, a byte of Unix text
      "x := 'END'; End\r\n",
      "\x83\x65nd End { \x83} } End\n",  // a lead byte before "end", and before "}"
      std::string(5000, 'e') + "\nEND" + std::string(300, ' ') + "\r\r\n",
  };
  const std::vector<testing_support::Pairs> tables = {
      {{"{", "}"}, {"(*", "*)"}, {"'", "'"}, {"//", ""}},  // converted in one pass
      {{"{", "}"}, {"END", "*)"}, {"//", ""}},             // line by line: a marker of letters
  };
  for (std::size_t t = 0; t < tables.size(); ++t) {
    for (const ScanMode mode : {ScanMode::SingleByte, ScanMode::ShiftJis}) {
      for (const TextMode textMode : {TextMode::Unix, TextMode::Dos}) {
        CompiledDictionary dictionary = dictionaryOf(tables[t], {"begin", "end"}, {"X"});
        const TextConverter converter(dictionary, mode, textMode);
        for (const std::string& text : texts) {
          const std::string inMemory = convertedInMemory(converter, text);
          CompiledDictionary forFile = dictionaryOf(tables[t], {"begin", "end"}, {"X"});
          EXPECT_EQ(inMemory, convertedAsFile(forFile, mode, textMode, text))
              << "table " << t << ", mode " << static_cast<int>(mode) << ", text mode "
              << static_cast<int>(textMode) << ", text '" << text.substr(0, 60) << "'";
        }
        // Each text starts afresh: an open region and the pairs' order do not carry over.
        const std::string once = convertedInMemory(converter, "end\n");
        convertedInMemory(converter, "{ END (* end\n");
        EXPECT_EQ(convertedInMemory(converter, "end\n"), once);
      }
    }
  }
}

// Whether a text would change, asked of its first lines alone where they tell, is the answer of
// its whole conversion: for region kinds, guards that look past a piece's end, and what the off
// markers keep, with the first piece ending anywhere.
TEST(TextConverterTest, ChangesAnswersAsTheWholeConversion) {
  const std::vector<std::string> pieces = {"begin ",
                                           "END",
                                           " x1 ",
                                           "x.end ",
                                           "length",
                                           " (",
                                           "\n",
                                           "\n\n",
                                           "{ a { b } END }",
                                           "(* c *)",
                                           "'s ",
                                           "'",
                                           "// end\n",
                                           "asm mov end",
                                           " error",
                                           " stop",
                                           "kind =",
                                           "cost 1",
                                           "{$mode tp}",
                                           "{$mode fpc}",
                                           "{ recase: off }",
                                           "{ recase: on }",
                                           "// recase: off-line\n",
                                           "x1",
                                           ";",
                                           "."};
  const testing_support::Words kinds = {
      " nest { }",     " nest (* *)",         " bounded ' '",       "// ",
      " word asm end", " mode off {$mode tp", " mode on {$mode fpc"};
  const testing_support::Words plain = {"{ }", "(* *)", "' '", "// "};
  std::mt19937 random(29);
  std::vector<std::string> texts = {
      "x1\nlength\n(",                 // the change is decided by a guard past the first line
      "length\n\n;",                   // and no change, by one that fails there
      "x1\nx1 recase: off\nlength (",  // kept from the second line on
      "x1\n\n\n\n\nbegin",             // the change only after the first piece
      "begin\n",
  };
  for (int i = 0; i < 300; ++i) {
    std::string text;
    const std::size_t count = random() % 60;
    for (std::size_t k = 0; k < count; ++k) text += pieces[random() % pieces.size()];
    texts.push_back(text);
  }
  for (const testing_support::Words& list : {kinds, plain}) {
    const CompiledDictionary d = testing_support::guardedDictionaryOfLines(list);
    const TextConverter converter(d, ScanMode::SingleByte, TextMode::Unix);
    for (const std::string& text : texts) {
      std::string whole = text + std::string(64, 'x');
      std::string grown;
      const bool changed =
          converter.convert({whole.data(), text.size()}, whole.size(), grown) != text;
      for (const std::size_t firstPiece : {1, 2, 7, 40, 200, 100000}) {
        std::string bytes = text + std::string(64, 'x');
        EXPECT_EQ(converter.changes({bytes.data(), text.size()}, bytes.size(), text, firstPiece),
                  changed)
            << "first piece " << firstPiece << ", text '" << text << "'";
      }
    }
  }
}

}  // namespace
}  // namespace recase
