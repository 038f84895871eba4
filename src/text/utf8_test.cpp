#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string_view>

namespace recase {
namespace {

TEST(Utf8Test, TellsEachSequenceFromTheBytesThatAreNone) {
  const struct {
    std::string_view text;
    std::size_t length;
  } cases[] = {
      {"a", 1},
      {"\xC3\xA9", 2},          // U+00E9
      {"\xE2\x82\xAC", 3},      // U+20AC
      {"\xF0\x9F\x98\x80", 4},  // U+1F600
      {"\xF4\x8F\xBF\xBF", 4},  // U+10FFFF, the last
      {"\x80", 0},              // a continuation byte alone
      {"\xC0\xAF", 0},          // overlong
      {"\xE0\x80\xAF", 0},      // overlong
      {"\xF0\x8F\xBF\xBF", 0},  // overlong
      {"\xED\xA0\x80", 0},      // a surrogate
      {"\xF4\x90\x80\x80", 0},  // past U+10FFFF
      {"\xF5\x80\x80\x80", 0},  // no lead byte
      {"\xE2\x82", 0},          // cut by the end
      {"\xC3"
       "a",
       0},  // not followed by a continuation byte
  };
  for (const auto& c : cases) EXPECT_EQ(utf8SequenceLength(c.text, 0), c.length) << c.text;
}

}  // namespace
}  // namespace recase
