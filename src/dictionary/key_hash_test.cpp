#include "dictionary/key_hash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace recase {
namespace {

std::uint64_t wordOf(const unsigned char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// Every byte value at every place of a word, against the byte-by-byte upper case: the sums of
// the word tricks must not carry from one byte into the next.
TEST(KeyHashTest, FoldsCaseAsByteByByte) {
  for (int first = 0; first < 256; first += 8) {
    unsigned char bytes[8], upper[8], capitals[8];
    for (int i = 0; i < 8; ++i) {
      const auto byte = static_cast<unsigned char>(first + i);
      bytes[i] = byte;
      upper[i] = byte >= 'a' && byte <= 'z' ? static_cast<unsigned char>(byte - 32) : byte;
      capitals[i] = byte >= 'A' && byte <= 'Z' ? 0x20 : 0;
    }
    EXPECT_EQ(upperWord(wordOf(bytes)), wordOf(upper)) << "bytes from " << first;
    EXPECT_EQ(caseBitsOfCapitals(wordOf(bytes)), wordOf(capitals)) << "bytes from " << first;
    EXPECT_EQ(foldWord(wordOf(bytes)), foldWord(wordOf(upper))) << "bytes from " << first;
  }
}

TEST(KeyHashTest, HashesLongKeysAlikeInAnyCase) {
  const std::string lower = "a_rather_long_identifier_name";  // 29 bytes
  std::string upper = lower;
  for (char& c : upper) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
  for (std::size_t length = 17; length <= lower.size(); ++length) {
    EXPECT_EQ(hashOfLongKey(lower.data(), length), hashOfLongKey(upper.data(), length)) << length;
    EXPECT_NE(hashOfLongKey(lower.data(), length),
              hashOfLongKey((lower.substr(0, length - 1) + "x").data(), length))
        << length;
  }
}

}  // namespace
}  // namespace recase
