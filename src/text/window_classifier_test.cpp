#include "text/window_classifier.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "text/byte_class.h"

namespace recase {
namespace {

using Group = WindowClassifier::Group;
using Pattern = WindowClassifier::Pattern;

Pattern one(unsigned char first) { return {first, false, 0}; }
Pattern two(unsigned char first, unsigned char second) { return {first, true, second}; }

// Every vector code gives the masks of the byte classes and of the patterns, on random windows
// of bytes drawn mostly from the patterns' own, and on every byte value at every place.
TEST(WindowClassifierTest, ClassifiesAsTheByteClassesInEveryVectorCode) {
  // Each table with the group classified with every window too, if any, and whether it fits.
  struct Case {
    std::vector<Group> groups;
    std::size_t also;
    bool gives;
  };
  const std::vector<std::vector<Group>> tables = {
      {
          {one('{'), two('(', '\0'), two('/', '/'), two('(', '*'), one(0x81)},  // 0 as a byte too
          {one('}')},
          {two('*', ')')},
          {one('\r'), one('\n')},
          {},
      },
      // More patterns in group 0 than the byte shuffles hold.
      {
          {one('{'), two('(', '*'), two('/', '/'), one('@'), two('[', '['), one('`'), one(0xE0),
           two('*', '*'), two('0', ')'), one('\n'), two('_', 'a')},
          {two('}', '}')},
      },
  };
  std::vector<Case> cases;
  for (const std::vector<Group>& groups : tables) cases.push_back({groups, 0, false});
  cases.push_back({tables[0], 3, true});   // the line ends in one bit
  cases.push_back({tables[1], 1, false});  // no bits left
  // The ends of four pairs, and a further byte with the high half of one before it.
  const std::vector<Group> pascal = {
      {one('{'), two('(', '*'), one('\''), two('/', '/')},
      {one('}')},
      {two('*', ')'), one('}'), one('\''), one('\r'), one('\n'), one('-')},
  };
  cases.push_back({pascal, 2, true});
  cases.push_back({pascal, 1, true});
  const std::vector<Group> full = {
      {one('{'), two('(', '*'), one('\''), two('/', '/'), one('@'), one('#')},
      {two('*', ')'), two('*', '*'), one('}')},
  };
  cases.push_back({full, 1, false});
  const std::string alphabet("{}()*/\r\n\x81\x82\xE0\xFC\x9F _aZz09@[`'-\0", 26);
  std::mt19937 random(11);
  for (const auto& [groups, also, gives] : cases) {
    for (const VectorCode code : usableVectorCodes()) {
      for (const bool lead : {false, true}) {
        const WindowClassifier classifier(groups, lead, code, also);
        ASSERT_EQ(classifier.givesAlso(), gives);
        for (int round = 0; round < 3000; ++round) {
          // Two windows classified at once.
          constexpr std::size_t kWindow = WindowClassifier::kWindow;
          char text[2 * kWindow + 1];
          for (char& c : text)
            c = round % 2 == 0 ? alphabet[random() % alphabet.size()] : static_cast<char>(random());
          if (round < 4) {  // every byte value at every place once
            for (std::size_t i = 0; i < sizeof text; ++i)
              text[i] = static_cast<char>(64 * round + static_cast<int>(i));
          }
          WindowClassifier::Masks masks[2];
          classifier.classify(text, 2, masks);
          for (std::size_t w = 0; w < 2; ++w) {
            const char* window = text + w * kWindow;
            for (std::size_t g = 0; g < groups.size(); ++g) {
              std::uint64_t want = 0;
              for (std::size_t i = 0; i < kWindow; ++i) {
                for (const Pattern& p : groups[g]) {
                  const auto byte = static_cast<unsigned char>(window[i]);
                  const auto next = static_cast<unsigned char>(window[i + 1]);
                  if (byte == p.first && (!p.hasSecond || next == p.second))
                    want |= std::uint64_t{1} << i;
                }
              }
              ASSERT_EQ(classifier.find(window, g), want) << "code " << int(code) << " group " << g;
              if (g == 0) {
                ASSERT_EQ(masks[w].found, want) << "code " << int(code);
              }
              if (g == also) {
                ASSERT_EQ(masks[w].also, gives ? want : 0) << "code " << int(code);
              }
            }
            for (std::size_t i = 0; i < kWindow; ++i) {
              const auto byte = static_cast<unsigned char>(window[i]);
              ASSERT_EQ((masks[w].ident >> i & 1) != 0, isIdentByte(byte)) << "byte " << int{byte};
              ASSERT_EQ((masks[w].lead >> i & 1) != 0, lead && isLeadByte(byte))
                  << "byte " << int{byte};
            }
          }
        }
      }
    }
  }
}

// The trail bytes, as a walk by characters over two windows finds them.
TEST(WindowClassifierTest, FindsTheTrailBytesAsTheWalkByCharacters) {
  std::mt19937_64 random(3);
  for (int round = 0; round < 20000; ++round) {
    // Runs of lead bytes of every length: mostly lead bytes, or now and then few.
    std::uint64_t leads[2] = {random(), random()};
    for (std::uint64_t& mask : leads)
      if (round % 3 != 0) mask |= random() | random();
    if (round % 5 == 0) leads[0] = ~std::uint64_t{0};
    std::uint64_t want[2] = {0, 0};
    for (std::size_t i = 0; i < 128; ++i) {
      if ((leads[i / 64] >> (i % 64) & 1) == 0) continue;
      if (i + 1 < 128) want[(i + 1) / 64] |= std::uint64_t{1} << ((i + 1) % 64);
      ++i;
    }
    const std::uint64_t first = WindowClassifier::trailBytes(leads[0], 0);
    ASSERT_EQ(first, want[0]) << "round " << round;
    const std::uint64_t carry = (leads[0] & ~first) >> 63;
    ASSERT_EQ(WindowClassifier::trailBytes(leads[1], carry), want[1]) << "round " << round;
  }
}

}  // namespace
}  // namespace recase
