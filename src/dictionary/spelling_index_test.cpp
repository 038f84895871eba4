#include "dictionary/spelling_index.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "testing/reference_tables.h"
#include "testing/temp_folder.h"
#include "text/byte_class.h"

namespace recase {
namespace {

using testing_support::lookupIdent;

class RandomDictionary {
 public:
  explicit RandomDictionary(unsigned seed) : random_(seed) {}

  std::size_t pick(std::size_t count) {
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(random_);
  }

  // A word from a small stock, so that keys repeat across and within the tables; digits and
  // "_" at the start, and keys that begin other keys.
  std::string word() {
    static const std::vector<std::string> kStock = {"a",
                                                    "ab",
                                                    "abc",
                                                    "b",
                                                    "begin",
                                                    "end",
                                                    "x1",
                                                    "_",
                                                    "_a",
                                                    "_ab",
                                                    "_tmp",
                                                    "1",
                                                    "2nd",
                                                    "9_",
                                                    "z",
                                                    "zz",
                                                    "writeln",
                                                    "writeln_x",       // 9 to 24 bytes: words
                                                    "implementation",  // that overlap
                                                    "abcdefghijklmnop",
                                                    "abcdefghijklmnopq",
                                                    "abcdefghIjklmnopq",  // the middle differs
                                                    "abcdefghijklmnopqrstuvwx",
                                                    "abcdefghijklmnopQrstuvwx",
                                                    std::string(32, 'q'),
                                                    std::string(31, 'q')};
    // Also keys that differ in their length alone, past their first word.
    if (pick(4) == 0) return std::string(9 + pick(24), pick(2) ? 'q' : 'Q');
    std::string w = kStock[pick(kStock.size())];
    for (char& c : w)
      if (pick(2)) c = upperCaseByte(c);
    return w;
  }

  IdentTable table(std::size_t maxEntries) {
    const std::size_t n = pick(maxEntries + 1);
    IdentTable t = allocateIdentTable(n);
    for (std::size_t i = 1; i <= n; ++i) t.entries[i] = makeEntry(word());
    sortIdentTable(t);
    return t;
  }

  CompiledDictionary dictionary(std::size_t maxEntries) {
    CompiledDictionary d;
    for (std::size_t t = 0; t < 2; ++t) {
      d.tables[t] = table(maxEntries);
      d.indexes[t] = buildLetterIndex(d.tables[t]);
    }
    return d;
  }

  // Runs anywhere, also past the table's end and from entry 0, as a file could give them.
  void scramble(CompiledDictionary& d) {
    for (std::size_t t = 0; t < 2; ++t)
      for (int s = 1; s <= kLetterSlots; ++s)
        if (pick(3) == 0) {
          const std::size_t n = d.tables[t].count();
          d.indexes[t][static_cast<std::size_t>(s)] = {static_cast<std::uint16_t>(pick(n + 2)),
                                                       static_cast<std::uint16_t>(pick(n + 2))};
        }
  }

 private:
  std::mt19937 random_;
};

// Both tables full, entry i of table t spelled word(t, i), asked for in that order.
template <typename Word>
CompiledDictionary fullTables(Word word) {
  CompiledDictionary d;
  for (std::size_t t = 0; t < 2; ++t) {
    d.tables[t] = allocateIdentTable(kMaxTableEntries);
    for (std::size_t i = 1; i <= kMaxTableEntries; ++i)
      d.tables[t].entries[i] = makeEntry(word(t, i));
    sortIdentTable(d.tables[t]);
    d.indexes[t] = buildLetterIndex(d.tables[t]);
  }
  return d;
}

// find must name the very bytes that lookupIdent returns, or nothing when it returns the token.
void expectSameAsLookup(const SpellingIndex& index, const CompiledDictionary& d,
                        const std::string& token) {
  const std::string_view expected =
      lookupIdent(token, d.tables[0], d.indexes[0], d.tables[1], d.indexes[1]);
  const char* found = index.find(token);
  if (expected.data() == token.data()) {
    EXPECT_EQ(found, nullptr) << "token '" << token << "'";
  } else {
    EXPECT_EQ(found, expected.data()) << "token '" << token << "' should give '" << expected << "'";
  }
  // Read in place, with bytes of no meaning after the token.
  const std::string padded = token + "aZ_9" + std::string(40, 'q');
  EXPECT_EQ(index.find(padded.data(), token.size(), padded.size()), found)
      << "token '" << token << "'";
  // findRespelling: the same, but nothing for a token of up to 16 bytes that stands as its
  // spelling already; so also for the spelling itself as the token.
  const bool spelled = found != nullptr && token.size() <= 16 && expected == token;
  EXPECT_EQ(index.findRespelling(token.data(), token.size(), token.size()),
            spelled ? nullptr : found)
      << "token '" << token << "'";
  EXPECT_EQ(index.findRespelling(padded.data(), token.size(), padded.size()),
            spelled ? nullptr : found)
      << "token '" << token << "'";
  // The filter alone never turns a key away, and past it the lookup answers as find.
  const SpellingIndex::Probe probe = index.probe();
  std::uint64_t word = 0;
  std::memcpy(&word, padded.data(), sizeof word);
  if (probe.passesFilter(word, token.size()) == 0) {
    EXPECT_EQ(found, nullptr) << "token '" << token << "'";
  } else {
    EXPECT_EQ(probe.findPassed(padded.data(), word, token.size()), found)
        << "token '" << token << "'";
  }
  if (found != nullptr) {
    const std::string spelling(expected);
    EXPECT_EQ(index.findRespelling(spelling.data(), spelling.size(), spelling.size()),
              spelling.size() <= 16 ? nullptr : found)
        << "spelling '" << spelling << "'";
  }
}

TEST(SpellingIndexTest, AnswersAsLookupIdentOnRandomDictionaries) {
  RandomDictionary maker(99);
  for (int round = 0; round < 3000; ++round) {
    CompiledDictionary d = maker.dictionary(round % 2 ? 12 : 40);
    if (round % 3 == 0) maker.scramble(d);
    const SpellingIndex index(d);
    for (int k = 0; k < 30; ++k)
      ASSERT_NO_FATAL_FAILURE(expectSameAsLookup(index, d, maker.word()));
  }
}

TEST(SpellingIndexTest, AnswersAsLookupIdentOnFullTables) {
  RandomDictionary maker(5);
  // A first byte for every slot, so that the runs stay short enough for the reference.
  const std::string firsts = "abcdefghijklmnopqrstuvwxyz_9";
  auto word = [&] {
    return firsts[maker.pick(firsts.size())] + maker.word() + std::to_string(maker.pick(2000));
  };
  const CompiledDictionary d = fullTables([&](std::size_t, std::size_t) { return word(); });
  const SpellingIndex index(d);
  for (int k = 0; k < 1000; ++k) ASSERT_NO_FATAL_FAILURE(expectSameAsLookup(index, d, word()));
}

// The lookup of many tokens at once answers as findPassed: every token whose key it stores (of
// up to 8 bytes, 8 bytes or more before the text's end) gets the word findPassed's spelling
// makes, and every other key is left to findPassed, in their order. Small dictionaries, whose
// keys mostly stand in their first slot, and full tables, where many do not.
TEST(SpellingIndexTest, LooksUpManyTokensAtOnceAsOneByOne) {
  RandomDictionary maker(17);
  std::vector<CompiledDictionary> dictionaries;
  for (int round = 0; round < 200; ++round) dictionaries.push_back(maker.dictionary(40));
  dictionaries.push_back(fullTables(
      [&](std::size_t, std::size_t) { return maker.word() + std::to_string(maker.pick(3000)); }));
  // Keys longer than 8 bytes whose first word is that of the 8-byte token "qqqqqqqq", which is
  // no key: its first slot mostly holds one of them, which only the length tells apart.
  dictionaries.push_back(fullTables(
      [](std::size_t t, std::size_t i) { return "QQQQQQQQ" + std::to_string(i * 2 + t); }));
  std::size_t allStored = 0, allOthers = 0;
  for (const CompiledDictionary& d : dictionaries) {
    const SpellingIndex index(d);
    const SpellingIndex::Probe probe = index.probe();
    if (!probe.wide()) GTEST_SKIP() << "no AVX-512 here";
    // Tokens of the stock and of the full tables' keys, one space apart, in random case.
    std::string text;
    std::vector<std::size_t> starts;
    std::vector<std::uint32_t> lengths;
    for (int k = 0; k < 61; ++k) {
      std::string token = maker.word() + (maker.pick(2) ? std::to_string(maker.pick(3000)) : "");
      if (maker.pick(4) == 0) {
        token = "qqqqqqqq";
        for (char& c : token)
          if (maker.pick(2)) c = 'Q';
      }
      starts.push_back(text.size());
      lengths.push_back(static_cast<std::uint32_t>(token.size()));
      text += token + " ";
    }
    text.pop_back();  // the last token ends the text
    std::string padded = text + std::string(40, ' ');
    std::vector<std::uint64_t> words;
    for (const std::size_t from : starts) {
      std::uint64_t word = 0;
      std::memcpy(&word, padded.data() + from, sizeof word);
      words.push_back(word);
    }
    const std::size_t count = starts.size();
    std::vector<std::size_t> places(count + 8);
    std::vector<std::uint64_t> answers(count + 8);
    std::vector<std::uint32_t> others(count + 8);
    const SpellingIndex::Probe::WideAnswers got =
        probe.lookUpWide(text.size(), starts.data(), lengths.data(), words.data(), count,
                         places.data(), answers.data(), others.data());
    std::size_t stored = 0, other = 0;
    for (std::size_t j = 0; j < count; ++j) {
      const char* spelling = probe.findPassed(padded.data() + starts[j], words[j], lengths[j]);
      if (stored < got.stored && places[stored] == starts[j]) {
        ASSERT_NE(spelling, nullptr) << "token " << j;
        ASSERT_LE(lengths[j], 8u);
        ASSERT_LE(starts[j] + 8, text.size());
        std::string want = padded.substr(starts[j], 8);
        std::memcpy(want.data(), spelling, lengths[j]);
        std::uint64_t wantWord = 0;
        std::memcpy(&wantWord, want.data(), sizeof wantWord);
        EXPECT_EQ(answers[stored], wantWord) << "token " << j;
        ++stored;
      } else if (other < got.others && others[other] == j) {
        ++other;
      } else {
        EXPECT_EQ(spelling, nullptr) << "token " << j << " neither stored nor left";
      }
    }
    EXPECT_EQ(stored, got.stored);
    EXPECT_EQ(other, got.others);
    allStored += stored;
    allOthers += other;
  }
  EXPECT_GT(allStored, 1000u);
  EXPECT_GT(allOthers, 1000u);
}

TEST(SpellingIndexTest, FindsTheSpellingOfTheDictionary) {
  CompiledDictionary d;
  d.tables[0] = allocateIdentTable(3);
  d.tables[0].entries[1] = makeEntry("2nd");
  d.tables[0].entries[2] = makeEntry("Alpha");
  d.tables[0].entries[3] = makeEntry("_tmp");
  d.tables[1] = allocateIdentTable(2);
  d.tables[1].entries[1] = makeEntry(std::string(32, 'Q') + "x");
  d.tables[1].entries[2] = makeEntry("alpha");
  for (std::size_t t = 0; t < 2; ++t) d.indexes[t] = buildLetterIndex(d.tables[t]);
  const SpellingIndex index(d);
  EXPECT_EQ(std::string_view(index.find("ALPHA"), 5), "Alpha");  // the keyword table first
  EXPECT_EQ(std::string_view(index.find("_TMP"), 4), "_tmp");    // behind the digit key
  EXPECT_EQ(std::string_view(index.find(std::string(32, 'q')), 32), std::string(32, 'Q'));
  EXPECT_EQ(index.find(std::string(32, 'q') + "x"), nullptr);  // longer than 32 bytes
  // A token longer than any key finds nothing past the filter, whatever its first word (many
  // of which the filter lets pass), also one of 64 bytes or more whose length modulo 64 is a
  // key's.
  const std::string longer(200, 'q');
  const SpellingIndex::Probe probe = index.probe();
  std::size_t passing = 0;
  for (std::uint64_t first = 0; first < 2000; ++first) {
    for (const std::size_t length : {33, 64, 69, 96, 128, 133, 200}) {
      const std::uint64_t word = first * 0x9E3779B97F4A7C15ull;
      passing += probe.passesFilter(word, length);
      ASSERT_EQ(probe.findPassed(longer.data(), word, length), nullptr) << "length " << length;
    }
  }
  EXPECT_GT(passing, 0u);
  EXPECT_EQ(index.find(""), nullptr);
  EXPECT_EQ(index.find("Alph"), nullptr);
  EXPECT_EQ(index.find("alphas"), nullptr);

  const CompiledDictionary empty;
  EXPECT_EQ(SpellingIndex(empty).find("x"), nullptr);
}

TEST(SpellingIndexTest, AnswersAsLookupIdentWhenReadPacked) {
  // Dictionaries written to a file and read back both ways: the index of the packed read finds
  // what lookupIdent finds in the entries read.
  const testing_support::TempFolder folder("recase-si");
  const std::string name = folder.path("d.$$$");
  RandomDictionary maker(7);
  for (int round = 0; round < 400; ++round) {
    CompiledDictionary written = maker.dictionary(round % 2 ? 12 : 300);
    if (round % 3 == 0) maker.scramble(written);
    writeCompiledDictionary(name, written, "recase");
    const DictionaryLoad entries = readCompiledDictionary(name);
    const DictionaryLoad packed = readCompiledDictionary(name, TableForm::Packed);
    ASSERT_EQ(packed.refusal, entries.refusal);
    if (!entries.refusal.empty()) continue;
    const CompiledDictionary& d = entries.dictionary;
    const SpellingIndex index(packed.dictionary);
    for (int k = 0; k < 30; ++k) {
      const std::string token = maker.word();
      const std::string_view expected =
          lookupIdent(token, d.tables[0], d.indexes[0], d.tables[1], d.indexes[1]);
      const char* found = index.find(token);
      if (expected.data() == token.data())
        EXPECT_EQ(found, nullptr) << "token '" << token << "'";
      else
        EXPECT_EQ(found ? std::string_view(found, token.size()) : "(none)", expected)
            << "token '" << token << "'";
    }
  }
}

}  // namespace
}  // namespace recase
