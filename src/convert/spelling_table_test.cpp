/*
 * Tests the spelling table on its own: both ways of making a key must agree, and adding, counting
 * and clearing must keep each identifier's list of spellings right.
 */
#include "convert/spelling_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace recase {
namespace {

TEST(SpellingTableTest, KeysOfOneIdentifierShareTheirHash) {
  const std::string text = "FileName filename FILENAME Filenames" + std::string(32, ' ');
  const SpellingTable::Key a = SpellingTable::keyOf("FileName");
  // Loads 32 bytes, which the padding of text allows; the space after the eighth byte must be
  // masked off for the words to match.
  const SpellingTable::Key b = SpellingTable::keyOfReadable(text.data(), 8);  // read in place
  EXPECT_EQ(a.words, b.words);
  EXPECT_EQ(a.hash, b.hash);
  EXPECT_EQ(SpellingTable::keyOf("filename").hash, a.hash);
  EXPECT_EQ(SpellingTable::keyOf(std::string(32, 'x')).length, 32u);
  EXPECT_NE(SpellingTable::keyOf("Filenames").hash, a.hash);
}

// Many identifiers, so that the table grows, some spelled several ways; then emptied and used
// again.
TEST(SpellingTableTest, CountsSpellingsAndKeepsTheirFirstPlaces) {
  SpellingTable table;
  // The second round gets the same totals only if clear leaves no slot or spelling behind.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 3000; ++i) {
      const std::string name = "name" + std::to_string(i);
      const SpellingPlace place{static_cast<std::uint32_t>(i % 7), 100u - i % 100, 1};
      table.add(SpellingTable::keyOf(name), 1, place);
      if (i % 10 == 0) table.add(SpellingTable::keyOf("NAME" + std::to_string(i)), 2, place);
    }
    // An earlier place replaces the first place; a later one does not.
    EXPECT_NE(table.add(SpellingTable::keyOf("name5"), 1, {0, 0, 9}), nullptr);
    // File 6 comes after file 0 whatever the offset, yet the token is still counted.
    EXPECT_EQ(table.add(SpellingTable::keyOf("name5"), 1, {6, 0, 9}), nullptr);
    ASSERT_EQ(table.identifiers().size(), 3000u);
    EXPECT_EQ(table.spelledApart().size(), 300u);
    std::uint64_t counted = 0;
    for (const std::uint32_t identifier : table.identifiers())
      for (std::uint32_t s = identifier + 1; s != 0; s = table.spelling(s - 1).next)
        counted += table.spelling(s - 1).count;
    EXPECT_EQ(counted, 3000u + 2 * 300u + 2u);
    // Identifiers keep the order of their first add, so this is name5, at spelling index 6 because
    // NAME0 took index 1.
    const SpellingTable::Spelling& five = table.spelling(table.identifiers()[5]);
    EXPECT_EQ(five.text(), "name5");
    EXPECT_EQ(five.count, 3u);
    EXPECT_EQ(five.first.line, 9u);
    table.clear();
    EXPECT_TRUE(table.identifiers().empty());
  }
}

}  // namespace
}  // namespace recase
