/*
 * Checks what the merging of dictionary layers gives for a word against a reference lookup over
 * the same layers and against spellingSource, which names the deciding entry. Random layers look
 * for disagreement between the three; small fixed ones pin down the order of precedence, the
 * guards, the refusal and the wording of the lint lines. dictionaryOf takes comment pairs, the
 * keyword list and the identifier list, in that order. Where words are looked up, a SpellingIndex
 * is made from the merged dictionary, after an assertion that the merge was not refused, since a
 * refused one is empty.
 */
#include "dictionary/spelling_layers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dictionary/spelling_index.h"
#include "testing/random_text.h"
#include "testing/reference_tables.h"
#include "testing/temp_folder.h"

namespace recase {
namespace {

using testing_support::dictionaryOf;
using testing_support::layeredSpelling;
using testing_support::RandomText;
using testing_support::TempFolder;
using testing_support::Words;

// A policy name is matched whole and in any letter case, so the variant "capitalised" and the
// empty name both give nothing.
TEST(LetterCaseTest, NamesAndSpellings) {
  EXPECT_EQ(letterCaseNamed("as-listed"), LetterCase::AsListed);
  EXPECT_EQ(letterCaseNamed("Upper"), LetterCase::Upper);
  EXPECT_EQ(letterCaseNamed("LOWER"), LetterCase::Lower);
  EXPECT_EQ(letterCaseNamed("capitalized"), LetterCase::Capitalized);
  EXPECT_EQ(letterCaseNamed("capitalised"), std::nullopt);
  EXPECT_EQ(letterCaseNamed(""), std::nullopt);

  struct Case {
    LetterCase policy;
    ScanMode mode;
    std::string in, out;
  };
  // The literals with bytes above 0x7F are cut in two because a hex escape runs on over every hex
  // digit: "\x41B" would be one escape, not "A" and "B". The pair 0x82 0x41 shows the two modes
  // apart: byte by byte, 0x41 is a capital "A" and becomes 0x61; in Shift-JIS it belongs to the
  // lead byte 0x82 and stays.
  const std::vector<Case> cases = {
      {LetterCase::AsListed, ScanMode::SingleByte, "WriteLn", "WriteLn"},
      {LetterCase::Upper, ScanMode::SingleByte, "WriteLn_2", "WRITELN_2"},
      {LetterCase::Lower, ScanMode::SingleByte, "WriteLn_2", "writeln_2"},
      {LetterCase::Capitalized, ScanMode::SingleByte, "wRITELN", "Writeln"},
      {LetterCase::Capitalized, ScanMode::SingleByte, "_FOO", "_foo"},  // "_" is the first byte
      {LetterCase::Capitalized, ScanMode::SingleByte, "2ND", "2nd"},
      {LetterCase::Lower, ScanMode::SingleByte,
       "\x82\x41"
       "B",
       "\x82\x61"
       "b"},  // bytes alone
      {LetterCase::Lower, ScanMode::ShiftJis,
       "\x82\x41"
       "B",
       "\x82\x41"
       "b"},                                                      // a trail byte
      {LetterCase::Upper, ScanMode::ShiftJis, "a\x82", "A\x82"},  // a lead byte last
      {LetterCase::Capitalized, ScanMode::ShiftJis,
       "\x82\x61"
       "AB",
       "\x82\x61"
       "ab"},
  };
  for (const Case& c : cases) {
    // A copy, since applyLetterCase writes in place and the message below still shows the input.
    std::string s = c.in;
    applyLetterCase(c.policy, c.mode, s.data(), s.size());
    EXPECT_EQ(s, c.out) << "'" << c.in << "'";
  }
}

// A word of a small stock, so that keys meet across the layers and their lists.
std::string stockWord(RandomText& random) {
  // Lengths run from 1 byte to 32, the longest identifier a keep list takes. The two alphabet
  // words share their first 17 letters, so only a comparison past that point tells them apart.
  static const std::vector<std::string> kStock = {"a",
                                                  "ab",
                                                  "begin",
                                                  "end",
                                                  "_x",
                                                  "_",
                                                  "1st",
                                                  "z9",
                                                  "writeln",
                                                  "implementation",
                                                  "abcdefghijklmnopq",
                                                  "abcdefghijklmnopQrstuvwxyz",
                                                  std::string(32, 'q')};
  // pick counts its bound in: size() - 1 reaches the last word, and pick(1) below is a coin toss
  // for each letter.
  std::string w = kStock[random.pick(kStock.size() - 1)];
  for (char& c : w)
    if (random.pick(1) == 1) c = upperCaseByte(c);
  return w;
}

// From none to `maxCount` words. With so small a stock a list often holds one word twice in
// different letter cases, which puts the rule that the first entry decides to the test.
Words stockWords(RandomText& random, std::size_t maxCount) {
  Words words(random.pick(maxCount));
  for (std::string& w : words) w = stockWord(random);
  return words;
}

// The index made of the layered dictionary answers every word as the layers, read one after
// the other, do; and spellingSource says the same.
TEST(LayerDictionariesTest, IndexAnswersAsTheLayersInTurn) {
  RandomText random(32);
  for (int round = 0; round < 300; ++round) {
    std::vector<CompiledDictionary> layers;
    // One to four layers, so the merge of a single layer is covered too.
    const std::size_t count = 1 + random.pick(3);
    for (std::size_t l = 0; l < count; ++l) {
      layers.push_back(dictionaryOf({}, stockWords(random, 8), stockWords(random, 8)));
      // Letter runs anywhere, also past a table's end, as a file could give them: entries that
      // no lookup reaches.
      for (LetterIndex& index : layers.back().indexes)
        for (LetterSlot& slot : index)
          if (random.pick(3) == 0)
            slot = {static_cast<std::uint16_t>(random.pick(9)),
                    static_cast<std::uint16_t>(random.pick(9))};
    }
    SpellingChoices choices;
    choices.keep = stockWords(random, 2);
    // pick(3) gives 0 to 3, the four values of LetterCase; an enumerator added there needs a
    // larger bound here.
    for (LetterCase& c : choices.cases) c = static_cast<LetterCase>(random.pick(3));
    const LayeredDictionary layered = layerDictionaries(layers, 0, choices, ScanMode::SingleByte);
    // The union can hold no more than the stock's few words, so a refusal here is an error, and
    // the lookups below would all run on an empty dictionary.
    ASSERT_TRUE(layered.refusal.empty());
    const SpellingIndex index(layered.dictionary);
    for (int w = 0; w < 40; ++w) {
      const std::string word = stockWord(random);
      // The reference answer, worked out from the layers themselves and not from the merged
      // dictionary; it holds nothing for a word that is kept or unlisted.
      const std::optional<std::string> expected =
          layeredSpelling(word, layers, choices.keep, choices.cases);
      const char* found = index.find(word);
      // The length comes from the word asked for, not from a terminator: a spelling differs from
      // its word in letter case only, so both have the same size. "(none)" cannot be mistaken for
      // a spelling, as no stock word has a parenthesis.
      const std::string got = found ? std::string(found, word.size()) : "(none)";
      EXPECT_EQ(got, expected.value_or("(none)")) << "round " << round << ", '" << word << "'";
      const SpellingSource source = spellingSource(word, layers, choices, ScanMode::SingleByte);
      // Kept and Unlisted both count as "(none)" here, for the index finds neither; the next test
      // tells the two kinds apart.
      EXPECT_EQ(source.kind == SpellingSource::Kind::Listed ? source.spelling : "(none)",
                expected.value_or("(none)"))
          << "round " << round << ", '" << word << "'";
    }
  }
}

// The layers go through compiled files and come back in the packed form, so the merge and
// spellingSource are also held to tables that were read from disk.
TEST(LayerDictionariesTest, SourcesOfPackedLayers) {
  const TempFolder folder;
  const std::vector<CompiledDictionary> made = {
      dictionaryOf({{"{", "}"}}, {"Begin", "END"}, {"WriteLn", "Concat"}),
      dictionaryOf({{"--", ""}}, {"concat", "Select"}, {"begin", "Extra"}),
  };
  std::vector<CompiledDictionary> layers;
  for (std::size_t l = 0; l < made.size(); ++l) {
    const std::string name = folder.path("layer" + std::to_string(l) + ".$$$");
    writeCompiledDictionary(name, made[l], "recase.exe");
    DictionaryLoad load = readCompiledDictionary(name, TableForm::Packed);
    // A refused load would leave a layer without its words, and the failures after it would point
    // at the merge.
    ASSERT_TRUE(load.refusal.empty()) << load.refusal;
    layers.push_back(std::move(load.dictionary));
  }
  SpellingChoices choices;
  choices.keep = {"writeln"};
  // Only the identifier list is put in capitals: "Concat" comes out as "CONCAT", while the keyword
  // "Select" stays as listed.
  choices.cases[1] = LetterCase::Upper;
  struct Case {
    std::string word;
    SpellingSource::Kind kind;
    std::size_t layer, table;
    std::string entry, spelling;
  };
  using Kind = SpellingSource::Kind;
  // Layer order weighs more than table order: "concat" is a keyword in layer 1, yet the identifier
  // "Concat" of layer 0 decides it. The layer, table and entry of the last two rows are
  // placeholders that the loop does not compare.
  const std::vector<Case> cases = {
      {"BEGIN", Kind::Listed, 0, 0, "Begin", "Begin"},     // the first layer's keyword wins
      {"concat", Kind::Listed, 0, 1, "Concat", "CONCAT"},  // its identifier over a keyword after
      {"select", Kind::Listed, 1, 0, "Select", "Select"},
      {"extra", Kind::Listed, 1, 1, "Extra", "EXTRA"},
      {"WriteLn", Kind::Kept, 0, 0, "", ""},
      {"nothing", Kind::Unlisted, 0, 0, "", ""},
  };
  // Layer 1 gives the comment pairs although layer 0 comes first for words: the two choices are
  // separate.
  const LayeredDictionary layered = layerDictionaries(layers, 1, choices, ScanMode::SingleByte);
  ASSERT_TRUE(layered.refusal.empty());
  EXPECT_EQ(layered.dictionary.comments.count, 1);
  // Pairs are numbered from 1, so with a count of 1 the only pair is pairs[1].
  EXPECT_EQ(layered.dictionary.comments.pairs[1].start.view(), "--");
  const SpellingIndex index(layered.dictionary);
  for (const Case& c : cases) {
    const SpellingSource s = spellingSource(c.word, layers, choices, ScanMode::SingleByte);
    EXPECT_EQ(s.kind, c.kind) << c.word;
    const char* found = index.find(c.word);
    // A word that is not found reads as "", which is the spelling in the rows for Kept and
    // Unlisted.
    EXPECT_EQ(found ? std::string(found, c.word.size()) : "", c.spelling) << c.word;
    if (c.kind != Kind::Listed) continue;
    EXPECT_EQ(s.layer, c.layer) << c.word;
    EXPECT_EQ(s.table, c.table) << c.word;
    EXPECT_EQ(s.entry, c.entry) << c.word;
    EXPECT_EQ(s.spelling, c.spelling) << c.word;
  }
}

TEST(LayerDictionariesTest, AWordKeepsTheGuardOfTheEntryThatDecidesIt) {
  CompiledDictionary plain = dictionaryOf({{"{", "}"}}, {"Pos"}, {"Val"});
  CompiledDictionary guarded = dictionaryOf({{"(*", "*)"}}, {"END"}, {"POS", "VAL", "Str"});
  guarded.guards.memberLine = " member .";
  guarded.guards.member.byte = '.';
  // The number before each guard is its list, 0 for keywords and 1 for identifiers, as for
  // SpellingSource::table.
  guarded.guards.lines = {{1, "POS ("}, {1, "VAL ("}, {1, "Str ("}, {0, "END +before"}};
  const std::vector<CompiledDictionary> layers = {plain, guarded};
  const CompiledDictionary d = layerDictionaries(layers, 1, {}, ScanMode::SingleByte).dictionary;
  // Pos and Val are decided by the first layer, which does not guard them.
  ASSERT_EQ(d.guards.lines.size(), 2u);
  EXPECT_EQ(d.guards.lines[0].text, "Str (");
  EXPECT_EQ(d.guards.lines[1].text, "END +before");
  EXPECT_EQ(d.guards.memberLine, " member .");
  // The same layers with the comment pairs of layer 0: the member rule goes with that choice, and
  // layer 0 has none.
  const CompiledDictionary first =
      layerDictionaries(layers, 0, {}, ScanMode::SingleByte).dictionary;
  EXPECT_TRUE(first.guards.memberLine.empty());
}

// Each layer alone fits a table; only the union of 40000 and 40000 different words, w0 to w79999,
// passes 65535.
TEST(LayerDictionariesTest, RefusesMoreWordsThanATableHolds) {
  std::vector<CompiledDictionary> layers(2);
  for (std::size_t l = 0; l < 2; ++l) {
    Words words;
    for (std::size_t i = 0; i < 40000; ++i) words.push_back("w" + std::to_string(l * 40000 + i));
    layers[l] = dictionaryOf({}, {}, words);
  }
  const LayeredDictionary layered = layerDictionaries(layers, 0, {}, ScanMode::SingleByte);
  EXPECT_EQ(layered.refusal,
            "the layers' identifier lists hold 80000 words together, more than the 65535 a "
            "table can hold");
  // The same words twice are held once.
  layers[1] = dictionaryOf({}, {}, {"W1", "w2"});
  // "W1" and "w2" are words of layer 0 in any letter case, so the union stays at 40000 and fits.
  EXPECT_EQ(layerDictionaries(layers, 0, {}, ScanMode::SingleByte).refusal, "");
}

// "Select" stands in both lists of the second layer in one spelling and so gives no line. Messages
// count layers from 1, so "layer 1" is layers[0].
TEST(LintLayersTest, NamesWordsListedAgainShadowedAndNotMet) {
  const std::vector<CompiledDictionary> layers = {
      dictionaryOf({}, {"Begin", "END"}, {"BEGIN", "Concat", "Solo"}),
      dictionaryOf({}, {"concat", "Select"}, {"result", "Select2", "x", "2nd", "Select"}),
  };
  const std::vector<std::string> names = {"l0.$$$", "l1.$$$"};
  SpellingChoices choices;
  choices.keep = {"RESULT"};
  const std::unordered_set<std::string> met = {"BEGIN", "END", "CONCAT", "SELECT"};
  const std::vector<std::string> always = {
      "l0.$$$: identifier list BEGIN: listed again, as Begin in the keyword list, which spells it",
      "l1.$$$: keyword list concat: shadowed by layer 1 (l0.$$$), identifier list Concat",
      "l1.$$$: identifier list result: shadowed by a kept word",
  };
  EXPECT_EQ(lintLayers(layers, names, choices, nullptr), always);
  // The added findings fall in at their entry's place, not at the end. "result" is not in `met`
  // either, but has its one line already as shadowed by a kept word.
  const std::vector<std::string> withTree = {
      always[0],
      "l0.$$$: identifier list Solo: met nowhere in the code text of the files",
      always[1],
      always[2],
      // "x" and "2nd" cannot be met: the tree's census holds no such names.
      "l1.$$$: identifier list Select2: met nowhere in the code text of the files",
  };
  EXPECT_EQ(lintLayers(layers, names, choices, &met), withTree);
  // Without the second layer and the kept word only the clash inside the first layer is left; the
  // list of names may be longer than that of the layers.
  EXPECT_EQ(lintLayers(std::span(layers).first(1), names, {}, nullptr),
            std::vector<std::string>{always[0]});
}

TEST(ReadKeepListTest, TakesIdentifierLinesAndNamesTheOthers) {
  const TempFolder folder;
  const std::string name = folder.write(
      "keep.txt", "COPY\r\nresult\n\n  spaced\nlen\r" + std::string(33, 'x') + "\nlast");
  std::vector<std::string> words = {"given"};
  std::vector<std::string> notes;
  readKeepList(name, words, [&](const std::string& note) { notes.push_back(note); });
  // "given" was there before the call: words are added behind those already held.
  EXPECT_EQ(words, (std::vector<std::string>{"given", "COPY", "result", "len", "last"}));
  EXPECT_EQ(notes, (std::vector<std::string>{
                       name + " line 4: not an identifier of up to 32 bytes; skipped",
                       name + " line 6: not an identifier of up to 32 bytes; skipped"}));
}

}  // namespace
}  // namespace recase
