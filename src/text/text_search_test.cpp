#include "text/text_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "testing/reference_conversion.h"
#include "text/byte_class.h"

namespace recase {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

struct Case {
  std::string pattern, text;
  std::size_t plain;  // what findText gives
  std::size_t dbcs;   // what findTextDbcs gives
};

// A text of `length` bytes of `fill` with `tail` as its last bytes.
std::string textOf(std::size_t length, char fill, const std::string& tail) {
  return std::string(length - tail.size(), fill) + tail;
}

TEST(TextSearchTest, FindsFirstWholeOccurrence) {
  const std::vector<Case> cases = {
      {"}", "Begin} End", 5, 5},
      {"*)", "x *)", 2, 2},
      {"ab", "a", kNone, kNone},               // the pattern does not fit
      {"ab", "xxa", kNone, kNone},             // it begins at the last byte only
      {"abc", "abab abc", 5, 5},               // a partial match before the whole one
      {"", "abc", 0, 0},                       // empty pattern
      {"", "", kNone, kNone},                  // empty text
      {"x", "", kNone, kNone},                 // empty text
      {"\x83", "\x83", 0, 0},                  // a lone lead byte is a character start
      {"\\", "\x95\x5C\\", 1, 2},              // 0x5C as a trail byte is not a marker
      {"A", "\x83\x41\x41", 1, 2},             // nor is a trail byte that looks like a letter
      {"\x41\x41", "\x83\x41\x41", 1, kNone},  // a match that would begin inside a character
      {"\x83\x41", "a\x83\x41", 1, 1},         // a double-byte marker at a character start
      {"\x41", "\x41\x83\x41", 0, 0},          // a plain byte before a double-byte character
      {"}", "\x81}}", 1, 2},                   // the trail byte may be any byte
      {"x", "\xE0\x78\xFC\x78\x78", 1, 4},     // both lead byte ranges
      {"x", "\x9Fx", 1, kNone},                // the ends of the lead byte ranges
      {"x", "\xFCx", 1, kNone},
      {"x", "\x80x", 1, 1},  // just outside them
      {"x", "\xA0x", 1, 1},
      {"x", "\xDFx", 1, 1},
      {"x", "\xFDx", 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(findText(c.pattern, c.text), c.plain)
        << "'" << c.pattern << "' in '" << c.text << "'";
    EXPECT_EQ(findTextDbcs(c.pattern, c.text), c.dbcs)
        << "'" << c.pattern << "' in '" << c.text << "'";
  }
}

TEST(TextSearchTest, DbcsSearchEndsAtTheEndOfLongTexts) {
  // The walk must stop when a lead byte's step goes past the last byte.
  const std::vector<Case> cases = {
      {"}", textOf(255, 'a', ""), kNone, kNone},
      {"}", textOf(255, 'a', "\x83"), kNone, kNone},  // byte 255 a lead byte without trail
      {"}", textOf(254, 'a', "\x83"), kNone, kNone},  // byte 254 a lead byte at a character start
      {"}", textOf(255, '\x83', ""), kNone, kNone},   // nothing but lead bytes
      {"}", textOf(255, '\x83', "}"), 254, 254},      // 127 characters, then the marker
      {"}", textOf(254, '\x83', "}"), 253, kNone},    // the marker is the 127th trail byte
      {"}", textOf(255, 'a', "}"), 254, 254},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(findText(c.pattern, c.text), c.plain) << "length " << c.text.size();
    EXPECT_EQ(findTextDbcs(c.pattern, c.text), c.dbcs) << "length " << c.text.size();
  }
}

// The jumping search against the byte-by-byte walk, on texts thick with lead bytes and with
// trail bytes that look like the pattern.
TEST(TextSearchTest, DbcsSearchFollowsTheWalk) {
  const std::string alphabet = "a\\\x81\x95\xE0\x5C";
  std::mt19937 random(7);
  auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n)(random);
  };
  for (int round = 0; round < 20000; ++round) {
    std::string pattern(pick(3), ' '), text(pick(40), ' ');
    for (char& c : pattern) c = alphabet[pick(alphabet.size() - 1)];
    for (char& c : text) c = alphabet[pick(alphabet.size() - 1)];
    ASSERT_EQ(findTextDbcs(pattern, text),
              testing_support::walkFind(pattern, text, ScanMode::ShiftJis))
        << "round " << round;
  }
}

// The jumping plain search against the standard one, from every place of small random texts.
TEST(TextSearchTest, FindFromAgreesWithTheStandardSearch) {
  std::mt19937 random(11);
  auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n)(random);
  };
  for (int round = 0; round < 5000; ++round) {
    std::string pattern(1 + pick(2), ' '), text(pick(20), ' ');
    for (char& c : pattern) c = "ab*"[pick(2)];
    for (char& c : text) c = "ab*"[pick(2)];
    for (std::size_t from = 0; from <= text.size(); ++from)
      ASSERT_EQ(findFrom(pattern, text, from), text.find(pattern, from))
          << "'" << pattern << "' in '" << text << "' from " << from;
  }
}

}  // namespace
}  // namespace recase
