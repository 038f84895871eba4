#include "convert/convert_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testing/reference_conversion.h"
#include "testing/reference_tables.h"
#include "testing/temp_folder.h"

namespace recase {
namespace {

using namespace testing_support;

const Pairs kPartPairs = {{"{", "}"}, {"'", "'"}, {"//", ""}};
const Words kPartKeywords = {"begin", "end"};
const Words kPartIdents = {"WriteLn"};

// Runs convertFile on `input` in a fresh folder and gives back the output file's bytes.
std::string convertedFile(const std::string& input, TextMode textMode,
                          ScanMode mode = ScanMode::SingleByte) {
  const TempFolder folder("recase-convert");
  const CompiledDictionary d = dictionaryOf(kPartPairs, kPartKeywords, kPartIdents);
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

}  // namespace
}  // namespace recase
