/*
 * Tests the identifier tables from single entries up to the sort and the letter index. The sort
 * must give the exact order of the plain exchange sort, including the order among equal keys, so
 * its results are compared with a reference exchange sort on fixed, random and many-key lists.
 * Comparisons go by spelling, since entries with equal keys differ only there. Tables are built
 * unsorted by tableOf; the letter index needs a sorted one, which sortedTableOf gives.
 */
#include "dictionary/ident_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "testing/reference_tables.h"
#include "text/byte_class.h"

namespace recase {
namespace {

using testing_support::exchangeSortIdentTable;

// Keeps the list order and does not sort: spelling i goes to entry i + 1, as entry 0 is left to
// the sort.
IdentTable tableOf(const std::vector<std::string>& spellings) {
  IdentTable table = allocateIdentTable(spellings.size());
  for (std::size_t i = 0; i < spellings.size(); ++i) table.entries[i + 1] = makeEntry(spellings[i]);
  return table;
}

IdentTable sortedTableOf(const std::vector<std::string>& spellings) {
  IdentTable table = tableOf(spellings);
  sortIdentTable(table);
  return table;
}

std::vector<std::string> spellingsOf(const IdentTable& table) {
  std::vector<std::string> spellings;
  for (std::size_t i = 1; i <= table.count(); ++i)
    spellings.emplace_back(table.entries[i].spelling.view());
  return spellings;
}

std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
  return text;
}

// The largest table has 65536 elements with entry 0, yet its count of 65535 still fits in 16 bits.
TEST(IdentTableTest, AllocatesEntriesOneToN) {
  EXPECT_TRUE(allocateIdentTable(0).entries.empty());  // no block at all
  const IdentTable table = allocateIdentTable(kMaxTableEntries);
  EXPECT_EQ(table.count(), kMaxTableEntries);
  EXPECT_TRUE(table.entries[kMaxTableEntries].spelling.empty());
}

TEST(IdentTableTest, EntryKeepsSpellingAndUpperCasesKey) {
  const IdentEntry entry = makeEntry("WriteLn_2\xE4x");
  EXPECT_EQ(entry.spelling.view(), "WriteLn_2\xE4x");
  EXPECT_EQ(entry.key.view(), "WRITELN_2\xE4X");  // bytes above 0x7F stay
  // 40 bytes go in; the key is made from the 32 that are kept, so it never covers bytes that the
  // spelling has lost.
  const IdentEntry cut = makeEntry(std::string(32, 'a') + "bcdefghi");
  EXPECT_EQ(cut.spelling.view(), std::string(32, 'a'));
  EXPECT_EQ(cut.key.view(), std::string(32, 'A'));
}

TEST(IdentTableTest, SlotByFirstByte) {
  EXPECT_EQ(letterSlot('A'), 1);
  EXPECT_EQ(letterSlot('B'), 2);
  EXPECT_EQ(letterSlot('Z'), 26);
  EXPECT_EQ(letterSlot('0'), 27);
  EXPECT_EQ(letterSlot('9'), 27);
  EXPECT_EQ(letterSlot('_'), 27);
  EXPECT_EQ(letterSlot('@'), 27);  // the bytes next to "A" and "Z"
  EXPECT_EQ(letterSlot('['), 27);
  EXPECT_EQ(letterSlot('a'), 27);  // keys are upper case; a small letter is no letter slot
}

// In the last case pass 1 leaves a, x, X, c, b. Pass 2 swaps x with c and then c with b, which
// gives a, b, X, x, c; pass 3 swaps X with c and ends at a, b, c, x, X. The two equal keys trade
// places twice and so stand in list order again.
TEST(IdentTableTest, SortKeepsTheExchangeSortsOrderOfEqualKeys) {
  struct Case {
    std::vector<std::string> list, sorted;
  };
  const std::vector<Case> cases = {
      {{"Begin", "BEGIN"}, {"Begin", "BEGIN"}},  // equal keys are never exchanged directly
      {{"b", "B", "a"}, {"a", "B", "b"}},        // but a smaller key behind them turns them
      {{"_tmp", "Alpha", "2nd"}, {"2nd", "Alpha", "_tmp"}},    // digits, letters, "_"
      {{"abc", "ab", "a"}, {"a", "ab", "abc"}},                // a key that begins another first
      {{"Z", "\xE4", "A"}, {"A", "Z", "\xE4"}},                // bytes compare unsigned
      {{"x", "c", "X", "b", "a"}, {"a", "b", "c", "x", "X"}},  // X is carried past x
  };
  for (const Case& c : cases) {
    IdentTable table = tableOf(c.list);
    sortIdentTable(table);
    EXPECT_EQ(spellingsOf(table), c.sorted) << joined(c.list);
    // The reference is held to the same written-out order, so a mistake in it would show here
    // before the random tests rely on it.
    IdentTable reference = tableOf(c.list);
    exchangeSortIdentTable(reference);
    EXPECT_EQ(spellingsOf(reference), c.sorted) << joined(c.list);
  }
}

// Lists from a few keys in many letter cases, each spelling used once as long as its key has
// unused ones, so that every misplaced entry shows.
class ListMaker {
 public:
  explicit ListMaker(unsigned seed) : random_(seed) {}

  // keyCount must be from 1 to 8, the number of words; a larger one would add empty words. The
  // words include one that begins another, two that differ only in the last byte, and some that
  // start with a digit or "_".
  std::vector<std::string> make(std::size_t length, std::size_t keyCount) {
    static const std::vector<std::string> kWords = {"abcdef", "abcde",  "_abcde", "2abcde",
                                                    "zyxwvu", "abcdeg", "m",      "_q"};
    std::vector<std::string> words = kWords;
    std::shuffle(words.begin(), words.end(), random_);
    words.resize(keyCount);
    std::vector<std::vector<std::string>> unused(keyCount);
    std::vector<std::string> list;
    for (std::size_t i = 0; i < length; ++i) {
      const std::size_t k = pick(keyCount);
      // Once a key's spellings are used up, the full set comes back in a new random order, so
      // repeats occur: "m" has only two spellings, and its third use repeats one.
      if (unused[k].empty()) unused[k] = caseVariants(words[k]);
      list.push_back(unused[k].back());
      unused[k].pop_back();
    }
    return list;
  }

  // A number from 0 to count - 1. count must not be 0, as count - 1 would wrap to the largest
  // value.
  std::size_t pick(std::size_t count) {
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(random_);
  }

 private:
  std::vector<std::string> caseVariants(const std::string& word) {
    std::vector<std::string> variants;
    // Each bit of the mask stands for one byte to put in upper case. For "_" or a digit the bit
    // changes nothing, so "_abcde" gives 32 spellings from 64 masks, and the search below drops
    // the doubles.
    for (unsigned mask = 0; mask < (1u << word.size()); ++mask) {
      std::string v = word;
      for (std::size_t i = 0; i < v.size(); ++i)
        if (mask & (1u << i)) v[i] = upperCaseByte(v[i]);
      if (std::find(variants.begin(), variants.end(), v) == variants.end()) variants.push_back(v);
    }
    std::shuffle(variants.begin(), variants.end(), random_);
    return variants;
  }

  // One generator serves the shuffles and the picks, so each list depends on all draws before it.
  // Adding or moving a draw changes every list that follows.
  std::mt19937 random_;
};

// ASSERT_EQ leaves only this function. Callers wrap the call in ASSERT_NO_FATAL_FAILURE so that
// the first differing list ends their loop too.
void expectSameOrderAsExchangeSort(const std::vector<std::string>& list) {
  IdentTable fast = tableOf(list);
  sortIdentTable(fast);
  IdentTable reference = tableOf(list);
  exchangeSortIdentTable(reference);
  ASSERT_EQ(spellingsOf(fast), spellingsOf(reference)) << joined(list);
}

TEST(IdentTableTest, SortOrderEqualsExchangeSortOnRandomLists) {
  ListMaker maker(20240601);
  for (int round = 0; round < 6000; ++round) {
    const std::size_t length = 1 + maker.pick(40);
    const std::size_t keys = 1 + maker.pick(4);
    ASSERT_NO_FATAL_FAILURE(expectSameOrderAsExchangeSort(maker.make(length, keys)));
  }
  // Lengths from 200 to 1199 with 2 to 8 keys make large groups of equal keys. The exchange sort
  // compares every pair, about 718,000 of them for 1199 entries, hence the few rounds.
  for (int round = 0; round < 12; ++round) {
    const std::size_t length = 200 + maker.pick(1000);
    const std::size_t keys = 2 + maker.pick(7);
    ASSERT_NO_FATAL_FAILURE(expectSameOrderAsExchangeSort(maker.make(length, keys)));
  }
}

// Up to 300 keys in at most 600 entries give many groups of one or two, beside the few large
// groups of the test above. A key may repeat with the same spelling, and a swap of two such
// entries would not show.
TEST(IdentTableTest, SortOrderEqualsExchangeSortOnManyDistinctKeys) {
  std::mt19937 random(7);
  for (int round = 0; round < 40; ++round) {
    std::vector<std::string> list;
    const std::size_t length = 1 + random() % 600;
    const std::size_t distinct = 1 + random() % 300;
    for (std::size_t i = 0; i < length; ++i) {
      std::string word = "k" + std::to_string(random() % distinct);
      if (random() % 2) word[0] = 'K';
      list.push_back(word);
    }
    ASSERT_NO_FATAL_FAILURE(expectSameOrderAsExchangeSort(list));
  }
}

// Slot 27 gets its first entry from "2nd", but its count of 4 also takes in "_a" and "_tmp" at
// entries 6 and 7, behind the letters.
TEST(IdentTableTest, LetterIndexNamesTheRunOfEachSlot) {
  const IdentTable table = sortedTableOf({"_tmp", "Alpha", "2nd", "beta", "Be", "_a", "9"});
  // 2nd 9 Alpha Be beta _a _tmp
  const LetterIndex index = buildLetterIndex(table);
  EXPECT_EQ(index[1].first, 3);
  EXPECT_EQ(index[1].count, 1);
  EXPECT_EQ(index[2].first, 4);
  EXPECT_EQ(index[2].count, 2);
  EXPECT_EQ(index[27].first, 1);  // the digit keys at the start
  EXPECT_EQ(index[27].count, 4);  // and the "_" keys at the end together
  // Both numbers are unsigned and are added as int, so a sum of 0 means that each is 0.
  for (int s = 3; s <= 26; ++s) EXPECT_EQ(index[s].first + index[s].count, 0) << "slot " << s;

  // A table without any block must give an index of empty slots, slot 27 included.
  const LetterIndex none = buildLetterIndex(IdentTable{});
  for (int s = 1; s <= kLetterSlots; ++s) EXPECT_EQ(none[s].first + none[s].count, 0);
}

}  // namespace
}  // namespace recase
