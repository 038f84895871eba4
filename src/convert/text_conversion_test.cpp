#include "convert/text_conversion.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "convert/convert_file.h"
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

}  // namespace
}  // namespace recase
