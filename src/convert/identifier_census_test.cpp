/*
 * Checks the identifier census from counting tokens to printing the report, on small sources held
 * in strings. The helper learn counts the files into a new census and asks for the result, which
 * shown flattens into one string, so a single comparison covers spellings, counts, order and first
 * places. One random set of files is counted in path order, shuffled and on four threads, and must
 * give the same string each time. A census keeps a reference to its walk, so the walk is declared
 * before it.
 */
#include "convert/identifier_census.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "testing/reference_conversion.h"
#include "testing/reference_tables.h"

namespace recase {
namespace {

using namespace testing_support;

const Pairs kPascal = {{"{", "}"}, {"(*", "*)"}, {"'", "'"}, {"//", ""}};

// Each file's tokens counted and added to one census, the files in the order given by `order`
// (file numbers are their places in `files`).
std::vector<LearnedIdentifier> learn(const std::vector<std::string>& files, bool all,
                                     const Words& dictionaryWords = {},
                                     std::vector<std::size_t> order = {}) {
  const CompiledDictionary d = dictionaryOf(kPascal, {}, dictionaryWords);
  const SpellingIndex index(d);
  const CodeIdentifiers walk(d.comments, ScanMode::SingleByte, TextMode::Unix);
  // An empty order stands for path order. A given one must name each file once, since a repeated
  // file would be counted twice.
  if (order.empty())
    for (std::size_t i = 0; i < files.size(); ++i) order.push_back(i);
  IdentifierCensus census(walk, TextMode::Unix);
  // No byte past the text is declared readable, so a token that begins less than 32 bytes before
  // the end gets its key from keyOf, not keyOfReadable.
  for (const std::size_t i : order)
    census.count(static_cast<std::uint32_t>(i), files[i], files[i].size());
  return census.learnt(index, all);
}

// "spelling count file:line" for every spelling, one identifier a line.
std::string shown(const std::vector<LearnedIdentifier>& learnt) {
  std::string text;
  for (const LearnedIdentifier& identifier : learnt) {
    for (const LearnedSpelling& s : identifier)
      text += s.text + " " + std::to_string(s.count) + " " + std::to_string(s.first.file) + ":" +
              std::to_string(s.first.line) + "; ";
    text += "\n";
  }
  return text;
}

// In the tie case bb, Bb and BB count 1 each: bb and Bb are both at 0:2, so their offsets in the
// file decide, and BB comes last because it is in file 1.
TEST(IdentifierCensusTest, ChoosesTheMostFrequentSpelling) {
  struct Case {
    std::string what;
    std::vector<std::string> files;
    bool all;
    Words dictionary;
    std::string want;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"most frequent wins, over files", {"FileName filename\nfilename", "FILENAME filename x"},
       false, {}, "filename 3 0:1; FileName 1 0:1; FILENAME 1 1:1; \n"},
      {"a tie goes to the spelling seen first in path order", {"x\nbb Bb", "BB"}, false, {},
       "bb 1 0:2; Bb 1 0:2; BB 1 1:1; \n"},
      {"sorted by upper case; one spelling only with all", {"Zeta zeta Alpha beta"}, true, {},
       "Alpha 1 0:1; \nbeta 1 0:1; \nZeta 1 0:1; zeta 1 0:1; \n"},
      {"one spelling is no inconsistency", {"Alpha Alpha zeta ZETA"}, false, {},
       "zeta 1 0:1; ZETA 1 0:1; \n"},
      {"regions are skipped", {"Alpha {alpha} 'ALPHA' // alPha\n(* aLpha *) Alpha"}, false, {},
       ""},
      {"what the dictionary respells is left out", {"writeln WriteLn Foo foo"}, false,
       {"WRITELN"}, "Foo 1 0:1; foo 1 0:1; \n"},
      {"noise: one byte, digits first, no letter, over 32 bytes",
       {"x X 1st 1ST 0xFF 0XFF __ _1 a_ A_ " + std::string(33, 'a') + " " + std::string(33, 'A')
            + " " + std::string(32, 'b') + " " + std::string(32, 'B')},
       true, {},
       "a_ 1 0:1; A_ 1 0:1; \n" + std::string(32, 'b') + " 1 0:1; " + std::string(32, 'B') +
           " 1 0:1; \n"},
  };
  // clang-format on
  for (const Case& c : cases)
    EXPECT_EQ(shown(learn(c.files, c.all, c.dictionary)), c.want) << c.what;
}

// Counts are summed and the first places are the earliest whatever the order in which files
// come and from how many threads, so the result is the same.
TEST(IdentifierCensusTest, GivesTheSameWhateverTheOrderOfFiles) {
  // The 60 files of 50 words hold 3000 tokens, fewer than kThreadIdentifiers, so no count call
  // empties a thread's table and the merging is left to learnt.
  std::mt19937 random(17);
  const std::vector<std::string> words = {"Alpha", "ALPHA", "alpha", "Beta",  "beta", "gAmma",
                                          "Gamma", "delta", "Delta", "DELTA", "eps"};
  std::vector<std::string> files(60);
  for (std::string& file : files)
    for (int i = 0; i < 50; ++i)
      file += words[random() % words.size()] + (random() % 4 == 0 ? "\n" : " ");
  const std::string want = shown(learn(files, true));
  std::vector<std::size_t> order(files.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), random);
  EXPECT_EQ(shown(learn(files, true, {}, order)), want);

  const CompiledDictionary d = dictionaryOf(kPascal, {}, {});
  const CodeIdentifiers walk(d.comments, ScanMode::SingleByte, TextMode::Unix);
  IdentifierCensus census(walk, TextMode::Unix);
  std::vector<std::thread> threads;
  // Thread t takes places t, t + 4, t + 8 and so on of the shuffled order, so each file is counted
  // once, under its own number.
  for (std::size_t t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (std::size_t i = t; i < files.size(); i += 4)
        census.count(static_cast<std::uint32_t>(order[i]), files[order[i]], files[order[i]].size());
    });
  // learnt reads the threads' tables, so every count must have ended before it is called.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(shown(census.learnt(SpellingIndex(d), true)), want);
}

TEST(IdentifierCensusTest, WritesTheListAndTheReport) {
  const std::vector<LearnedIdentifier> learnt =
      learn({"FileName filename\nFileName", "x\n\nFILENAME fileName"}, false);
  EXPECT_EQ(identifierList(learnt), "FileName\n");
  // The names are indexed by file number, 0 being a.pas. The chosen spelling shows no place.
  EXPECT_EQ(reportLine(learnt[0], {"a.pas", "src/b.pas"}),
            "FileName 2, filename 1 a.pas:1, FILENAME 1 src/b.pas:3, fileName 1 src/b.pas:3");
}

}  // namespace
}  // namespace recase
