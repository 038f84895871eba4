#include "text/byte_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "text/byte_class.h"

namespace recase {
namespace {

// The masks against the byte classes, on random windows and on every byte value.
TEST(ByteScanTest, ClassifiesEveryByteAsTheTablesDo) {
  std::mt19937 random(7);
  const std::string sought = "{('/\x81\r\n";  // a lead byte among them
  for (const VectorCode code : usableVectorCodes())
    for (const bool lead : {false, true}) {
      const ByteMasks masks(sought, lead, code);
      for (int round = 0; round < 2000; ++round) {
        char text[ByteMasks::kWindow];
        for (char& c : text) c = static_cast<char>(random() % 256);
        if (round < 4) {  // every byte value at every place once
          for (std::size_t i = 0; i < ByteMasks::kWindow; ++i)
            text[i] = static_cast<char>(64 * round + static_cast<int>(i));
        }
        ByteMasks::Window window, noIdent;
        masks.classify<true>(text, window);
        masks.classify<false>(text, noIdent);
        for (std::size_t i = 0; i < ByteMasks::kWindow; ++i) {
          const auto byte = static_cast<unsigned char>(text[i]);
          ASSERT_EQ((window.ident >> i & 1) != 0, isIdentByte(byte)) << "byte " << int{byte};
          ASSERT_EQ((window.lead >> i & 1) != 0, lead && isLeadByte(byte)) << "byte " << int{byte};
          for (std::size_t b = 0; b < sought.size(); ++b)
            ASSERT_EQ((window.byte[b] >> i & 1) != 0, text[i] == sought[b]) << "byte " << int{byte};
        }
        EXPECT_EQ(noIdent.ident, 0u);
        EXPECT_EQ(noIdent.lead, window.lead);
        EXPECT_EQ(noIdent.byte, window.byte);
      }
    }
}

TEST(ByteScanTest, FindsLoneCrsAndEitherByte) {
  constexpr auto npos = std::string_view::npos;
  struct Case {
    std::string text;
    std::size_t from, loneCr, either;  // either: the first CR or LF
  };
  const std::string pad(40, 'x');
  const std::vector<Case> cases = {
      {"", 0, npos, npos},
      {"\r", 0, 0, 0},
      {"a\r\nb", 0, npos, 1},
      {"a\r\nb\r", 0, 4, 1},
      {"\n\r\r\n", 0, 1, 0},
      {"\n\r\r\n", 2, npos, 2},
      {pad + "\r\n" + pad + "\rz", 0, 82, 40},
      {pad.substr(0, 15) + "\r\n", 0, npos, 15},  // the LF is the first byte of the next 16
      {pad.substr(0, 15) + "\rq" + pad, 0, 15, 15},
      {pad + "\r", 0, 40, 40},
      {pad + pad.substr(0, 23) + "\r\n" + pad, 0, npos, 63},  // the LF begins the next 64
      {pad + pad.substr(0, 23) + "\rx" + pad, 0, 63, 63},
      {pad + pad + "\r" + pad, 2, 80, 80},
      {pad + "\n", 3, npos, 40},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(findLoneCr(c.text, c.from), c.loneCr) << c.text.size() << " bytes from " << c.from;
    EXPECT_EQ(findEither(c.text, c.from, '\r', '\n'), c.either)
        << c.text.size() << " bytes from " << c.from;
  }
}

// Against std::string_view::find at every place of texts where the word stands near the edges of
// the sixteen- and sixty-four-byte steps, with near misses (the first and last bytes alike) all
// around.
TEST(ByteScanTest, FindsAWordAsFindDoes) {
  const std::string word = "recase:";
  for (std::size_t length = 0; length < 160; ++length) {
    for (std::size_t at = 0; at + word.size() <= length + word.size(); ++at) {
      std::string text(length, 'x');
      for (std::size_t k = 0; k + 7 <= length; k += 9) text.replace(k, 7, "rxxxxx:");
      if (at + word.size() <= length) text.replace(at, word.size(), word);
      for (std::size_t from : {std::size_t{0}, at, at + 1})
        EXPECT_EQ(findWord(text, from, word), std::string_view(text).find(word, from))
            << "'" << text << "' from " << from;
    }
  }
}

// Against byte-by-byte loops, over lengths around the 8-, 16- and 32-byte steps and past the
// 255 sixteens that a lane of the count holds, from and to several places.
TEST(ByteScanTest, FindsTheFirstDifferenceAndCountsABytesAsLoopsDo) {
  std::mt19937 random(7);
  for (const std::size_t length : {0, 1, 7, 8, 15, 16, 17, 31, 32, 33, 63, 100, 4079, 4081, 9000}) {
    std::string a(length, 'x');
    for (char& c : a) c = "\nab"[random() % 3];
    for (std::size_t from : {std::size_t{0}, std::size_t{1}, length / 3}) {
      if (from > length) continue;
      std::size_t lfs = 0;
      for (std::size_t i = from; i < length; ++i) lfs += a[i] == '\n';
      EXPECT_EQ(countByte(a, from, length, '\n'), lfs) << length << " from " << from;
      EXPECT_EQ(firstDifference(a.data(), a.data(), from, length), length);
    }
    for (std::size_t at = 0; at < length; at += 1 + at / 3) {
      std::string b = a;
      b[at] = 'z';
      if (at + 5 < length) b[at + 5] = 'z';  // a later difference does not count
      for (std::size_t from : {std::size_t{0}, at / 2, at})
        EXPECT_EQ(firstDifference(a.data(), b.data(), from, length), at) << length << " " << at;
      EXPECT_EQ(firstDifference(a.data(), b.data(), at + 1, length),
                at + 5 < length ? at + 5 : length);
    }
  }
}

}  // namespace
}  // namespace recase
