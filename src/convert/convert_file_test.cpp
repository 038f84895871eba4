#include "convert/convert_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "convert/run_converter.h"
#include "testing/reference_conversion.h"
#include "testing/reference_tables.h"
#include "testing/temp_folder.h"

namespace recase {
namespace {

using namespace testing_support;

const Pairs kPartPairs = {{"{", "}"}, {"'", "'"}, {"//", ""}};
const Words kPartKeywords = {"begin", "end"};
const Words kPartIdents = {"WriteLn"};

// A table that the conversion by runs refuses (a start marker begins another), so that a file
// goes line by line.
const Pairs kNestedPairs = {{"(", ")"}, {"(*", "*)"}};

// Runs convertFile on `input` in a fresh folder and gives back the output file's bytes.
std::string convertedFile(const std::string& input, TextMode textMode,
                          const Pairs& pairs = kPartPairs) {
  const TempFolder folder("recase-convert");
  const CompiledDictionary d = dictionaryOf(pairs, kPartKeywords, kPartIdents);
  const ScanMode mode = ScanMode::SingleByte;
  convertFile(folder.write("in.pas", input), folder.path("out.pas"), d, mode, textMode);
  return folder.read("out.pas");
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

// The same line ends through the line-by-line conversion, which every shipped dictionary passes
// by: a lone CR, CR LF, a LF and 0x1A, in code text and inside regions that span lines.
TEST(ConvertFileTest, WritesEveryLineWithItsLineEndLineByLine) {
  ASSERT_FALSE(planConversion(dictionaryOf(kNestedPairs, {}, {}).comments, ScanMode::SingleByte,
                              TextMode::Dos, Build::Fast)
                   .byBlocks());
  struct Case {
    std::string input;
    TextMode textMode;
    std::string want;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"", TextMode::Dos, ""},
      {"END\r", TextMode::Dos, "end\r\n"},                          // a lone CR gets its LF
      {"END\rEND\n", TextMode::Dos, "end\r\nend\n\r\n"},            // a LF alone is a byte
      {"END\r\nBegin", TextMode::Dos, "end\r\nbegin\r\n"},
      {"(* END\rEND *) END\r\n", TextMode::Dos, "(* END\r\nEND *) end\r\n"},
      {"END\n(END\r\nEND) END", TextMode::Dos, "end\n(END\r\nEND) end\r\n"},
      {"END\r\n(x) END\rab\x1A" "END\r\n", TextMode::Dos, "end\r\n(x) end\r\nab\r\n"},
      {"(END\r\x1A" "END)", TextMode::Dos, "(END\r\n"},             // 0x1A ends the input
      {"", TextMode::Unix, ""},
      {"END\rEND\nEND\r\nEND", TextMode::Unix, "end\rend\nend\r\nend"},
      {"(* END\rEND *) END\n", TextMode::Unix, "(* END\rEND *) end\n"},
      {"(END\nEND\r\nEND) END\r", TextMode::Unix, "(END\nEND\r\nEND) end\r"},
      {"END\x1A" "END\n(\x1A\n) END", TextMode::Unix, "end\x1A" "end\n(\x1A\n) end"},
  };
  // clang-format on
  for (const Case& c : cases) {
    const std::string got = convertedFile(c.input, c.textMode, kNestedPairs);
    EXPECT_EQ(visible(got), visible(c.want))
        << "input " << visible(c.input) << " mode " << static_cast<int>(c.textMode);
  }
}

}  // namespace
}  // namespace recase
