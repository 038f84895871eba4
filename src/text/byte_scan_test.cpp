#include "text/byte_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "text/byte_class.h"

namespace recase {
namespace {

// The masks against the byte classes, on random windows over every byte value.
TEST(ByteScanTest, ClassifiesEveryByteAsTheTablesDo) {
  std::mt19937 random(7);
  const std::string stopBytes = "{('/\x81{";  // a byte twice and a lead byte among them
  for (const bool lead : {false, true}) {
    const CodeBytes bytes(stopBytes, lead);
    for (int round = 0; round < 2000; ++round) {
      char window[CodeBytes::kWindow];
      for (char& c : window) c = static_cast<char>(random() % 256);
      if (round < 4) {  // every byte value at every place once
        for (std::size_t i = 0; i < CodeBytes::kWindow; ++i)
          window[i] = static_cast<char>(64 * round + static_cast<int>(i));
      }
      std::uint64_t ident = 0, stops = 0;
      bytes.classify(window, ident, stops);
      ASSERT_EQ(bytes.stopsOf(window), stops);
      for (std::size_t i = 0; i < CodeBytes::kWindow; ++i) {
        const auto byte = static_cast<unsigned char>(window[i]);
        const bool isStop = stopBytes.find(window[i]) != std::string::npos || (lead && isLeadByte(byte));
        ASSERT_EQ((ident >> i & 1) != 0, identClass(byte) == 0) << "byte " << int{byte};
        ASSERT_EQ((stops >> i & 1) != 0, isStop) << "byte " << int{byte} << " lead " << lead;
      }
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
      {pad.substr(0, 15) + "\r\n", 0, npos, 15},   // the LF is the first byte of the next 16
      {pad.substr(0, 15) + "\rq" + pad, 0, 15, 15},
      {pad + "\r", 0, 40, 40},
      {pad + "\n", 3, npos, 40},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(findLoneCr(c.text, c.from), c.loneCr) << c.text.size() << " bytes from " << c.from;
    EXPECT_EQ(findEither(c.text, c.from, '\r', '\n'), c.either)
        << c.text.size() << " bytes from " << c.from;
  }
}

}  // namespace
}  // namespace recase
