/*
 * Checks how InputFile splits text in three line-end modes: bytes go into a file in a fresh
 * directory and come back through nextLine as strings to compare.
 */
#include "platform/dos_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace recase {
namespace {

// The lines of `bytes` as nextLine gives them, each followed by its line end in brackets.
std::vector<std::string> linesOf(const std::string& bytes, LineEnds ends) {
  std::string dir = (std::filesystem::temp_directory_path() / "recase-df-XXXXXX").string();
  if (!::mkdtemp(dir.data())) return {"mkdtemp failed"};
  const std::string name = dir + "/f";
  std::ofstream(name, std::ios::binary) << bytes;
  std::vector<std::string> lines;
  {
    InputFile in(name, ends, {9, 0});
    std::span<char> line;
    std::string_view lineEnd;
    // Both views point into the reader's buffer, which a later call may move or grow, so each line
    // is copied at once.
    while (in.nextLine(line, lineEnd))
      lines.push_back(std::string(line.data(), line.size()) + "[" + std::string(lineEnd) + "]");
  }
  std::filesystem::remove_all(dir);
  return lines;
}

TEST(InputFileTest, FindsLineEndsPastLongRunsOfOtherBytes) {
  const std::string a(255, 'a'), b(256, 'b'), c(700, 'c');
  using Lines = std::vector<std::string>;
  EXPECT_EQ(linesOf(a + "\n" + b + "\r\n" + c + "\rx", LineEnds::Control),
            (Lines{a + "[\n]", b + "[\r\n]", c + "[\r]", "x[]"}));
  // The 0x1A ends the text: the line before it has no line end, and "z" is never returned.
  EXPECT_EQ(linesOf(b + "\n" + c + "\n" + a +
                        "\x1A"
                        "z\n",
                    LineEnds::Control),
            (Lines{b + "[\n]", c + "[\n]", a + "[]"}));
  // A lone LF is text here, giving one line of 700 + 1 + 256 = 957 bytes.
  EXPECT_EQ(linesOf(c + "\n" + b + "\r\n", LineEnds::Dos), (Lines{c + "\n" + b + "[\r\n]"}));
  // Here 0x1A is an ordinary byte, and a CR as the last byte still ends its line.
  EXPECT_EQ(linesOf(c + "\x1A" + b + "\n" + a + "\r", LineEnds::Unix),
            (Lines{c + "\x1A" + b + "[\n]", a + "[\r]"}));
}

}  // namespace
}  // namespace recase
