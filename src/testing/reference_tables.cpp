/*
 * Builds small dictionaries from word lists and answers spelling lookups on them by plain linear
 * scans. Words go through tableOf into sorted tables, dictionaryOf adds the letter indexes, and
 * the two functions after it add region lines and guards on top. Lookups run the other way:
 * findIdent folds the token and scans a run of one table, and lookupIdent and layeredSpelling turn
 * its result into text. Tables and comment pairs count from 1, and table 0 holds the keywords,
 * table 1 the identifiers.
 */
#include "testing/reference_tables.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>

#include "dictionary/dictionary_compiler.h"
#include "dictionary/region_lines.h"
#include "dictionary/spelling_guards.h"
#include "text/byte_class.h"

namespace recase::testing_support {

// Not stable: keys B, B, A from the words "b", "B", "a" end as "a", "B", "b", because exchanging
// places 1 and 3 carries "b" behind its equal. Which of two equal keys a lookup meets first
// depends on this. Entry 0 is overwritten by each exchange. The bound i + 1 <= n also holds for an
// empty table, where n - 1 would wrap.
void exchangeSortIdentTable(IdentTable& table) {
  const std::size_t n = table.count();
  auto& e = table.entries;
  // string_view compares its bytes as unsigned values, a key that begins the other first.
  for (std::size_t i = 1; i + 1 <= n; ++i)
    for (std::size_t j = i + 1; j <= n; ++j)
      if (e[i].key.view() > e[j].key.view()) {
        e[0] = e[i];
        e[i] = e[j];
        e[j] = e[0];
      }
}

std::optional<FoundIdent> findIdent(std::string_view token, const IdentTable& keywordTable,
                                    const LetterIndex& keywordIndex, const IdentTable& identTable,
                                    const LetterIndex& identIndex) {
  // The first byte picks the slot, so an empty token has none.
  if (token.empty() || token.size() > kMaxIdentBytes) return std::nullopt;
  const std::string key = upperCase(token);
  const int s = letterSlot(static_cast<unsigned char>(key[0]));
  // The order here is both the precedence and the table number handed back, which layeredSpelling
  // uses to pick a letter case.
  const std::pair<const IdentTable*, const LetterIndex*> tables[] = {{&keywordTable, &keywordIndex},
                                                                     {&identTable, &identIndex}};
  for (std::size_t t = 0; t < 2; ++t) {
    const auto& [table, index] = tables[t];
    if (key[0] == '_') {
      // "_" keys stand at the end of the table, outside the run that slot 27 names when digit
      // keys come first: the whole table is searched in order.
      for (std::size_t i = 1; i <= table->count(); ++i)
        if (table->entries[i].key.view() == key)
          return FoundIdent{t, table->entries[i].spelling.view()};
      continue;
    }
    const LetterSlot slot = (*index)[s];
    // Both ends are clamped to entries 1 to count(). In a table of two, a slot {0, 2} reads entry
    // 1 only, and {2, 60000} stops before 3 and reads entry 2. The sum is taken as size_t, so a
    // large run can't wrap.
    const std::size_t from = std::max<std::size_t>(slot.first, 1);
    const std::size_t to = std::min<std::size_t>(std::size_t{slot.first} + slot.count,
                                                 std::size_t{table->count()} + 1);
    for (std::size_t i = from; i < to; ++i)
      if (table->entries[i].key.view() == key)
        return FoundIdent{t, table->entries[i].spelling.view()};
  }
  return std::nullopt;
}

// The view points into a table entry or into the caller's token, so it must not outlive either.
std::string_view lookupIdent(std::string_view token, const IdentTable& keywordTable,
                             const LetterIndex& keywordIndex, const IdentTable& identTable,
                             const LetterIndex& identIndex) {
  const std::optional<FoundIdent> found =
      findIdent(token, keywordTable, keywordIndex, identTable, identIndex);
  return found ? found->spelling : token;
}

std::optional<std::string> layeredSpelling(std::string_view token,
                                           const std::vector<CompiledDictionary>& layers,
                                           const Words& keep,
                                           const std::array<LetterCase, 2>& cases) {
  // Kept words are compared before any layer is read, so they win over every dictionary.
  for (const std::string& word : keep)
    if (upperCase(word) == upperCase(token)) return std::nullopt;
  for (const CompiledDictionary& d : layers) {
    const std::optional<FoundIdent> found =
        findIdent(token, d.tables[0], d.indexes[0], d.tables[1], d.indexes[1]);
    if (!found) continue;
    std::string spelling(found->spelling);
    for (std::size_t i = 0; i < spelling.size(); ++i) {
      const char c = spelling[i];
      const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
      // With "WriteLn" listed, Upper gives "WRITELN", Lower "writeln" and Capitalized "Writeln". A
      // capitalized "_tmp" stays "_tmp", since its first byte is no letter.
      switch (cases[found->table]) {
        case LetterCase::AsListed:
          break;
        case LetterCase::Upper:
          spelling[i] = upperCaseByte(c);
          break;
        case LetterCase::Lower:
          spelling[i] = lower;
          break;
        case LetterCase::Capitalized:
          spelling[i] = i == 0 ? upperCaseByte(c) : lower;
          break;
      }
    }
    return spelling;
  }
  return std::nullopt;
}

IdentTable tableOf(const Words& words) {
  IdentTable table = allocateIdentTable(words.size());
  for (std::size_t i = 0; i < words.size(); ++i) table.entries[i + 1] = makeEntry(words[i]);
  // Sorting must come before buildLetterIndex, as a slot can only name keys that stand together.
  sortIdentTable(table);
  return table;
}

CompiledDictionary dictionaryOf(const Pairs& pairs, const Words& keywords, const Words& idents) {
  CompiledDictionary d;
  d.comments.count = static_cast<std::uint16_t>(pairs.size());
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    d.comments.pairs[i + 1].start.assign(pairs[i].first);
    d.comments.pairs[i + 1].end.assign(pairs[i].second);
  }
  d.tables = {tableOf(keywords), tableOf(idents)};
  d.indexes = {buildLetterIndex(d.tables[0]), buildLetterIndex(d.tables[1])};
  return d;
}

CompiledDictionary dictionaryOfLines(const Words& listLines, const Words& keywords,
                                     const Words& idents) {
  CompiledDictionary d = dictionaryOf({}, keywords, idents);
  for (const std::string& line : listLines) {
    if (isRegionLine(line)) {
      // A region line may add a pair or none, and only the count tells. If it goes from 2 to 3,
      // the line is recorded with pair 3; if it stays, with 0, which is no pair's number.
      const int before = d.comments.count;
      const std::string why = addRegionLine(line, d.comments);
      if (!why.empty()) throw std::invalid_argument("'" + line + "': " + why);
      d.regionLines.push_back({d.comments.count == before ? 0 : d.comments.count, line});
    } else if (const std::optional<CommentPair> pair = splitCommentPair(line)) {
      d.comments.pairs[++d.comments.count] = *pair;
    } else {
      throw std::invalid_argument("'" + line + "' is no pair");
    }
  }
  return d;
}

CompiledDictionary guardedDictionaryOfLines(const Words& listLines) {
  CompiledDictionary d = dictionaryOfLines(listLines, {"begin", "END", "ERROR", "STOP"},
                                           {"Length", "X1", "Kind", "Cost"});
  d.guards.memberLine = " member . -after -before";
  // The parser answers with a reason, empty when it accepts the line.
  if (!parseMemberLine(d.guards.memberLine, d.guards.member).empty())
    throw std::invalid_argument("the member line is refused");
  // Each number is the table holding the line's first word. These lines are stored as text, not
  // parsed here.
  d.guards.lines = {{0, "END +before"},
                    {0, "ERROR >stop"},
                    {1, "Length ( +after"},
                    {1, "Kind ( ="},
                    {1, "Cost #"}};
  return d;
}

}  // namespace recase::testing_support
