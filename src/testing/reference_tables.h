// The slow dictionary references that the fast sort and the spelling index are checked against,
// and small dictionaries made from word lists.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dictionary/compiled_dictionary.h"
#include "dictionary/ident_table.h"
#include "dictionary/spelling_layers.h"

namespace recase::testing_support {

using Pairs = std::vector<std::pair<std::string, std::string>>;  // start and end markers
using Words = std::vector<std::string>;

// Sorts entries 1 to count() by the exchange sort, literally: for i < j, entries i and j change
// places (through entry 0) when key i comes after key j, bytes compared as unsigned values.
// Quadratic; the order that sortIdentTable must give.
void exchangeSortIdentTable(IdentTable& table);

// The dictionary spelling of `token`: the keyword table first, then the identifier table; in
// each, the first entry of the token's slot run whose key equals the upper-cased token. A token
// beginning with "_" finds the first entry of the whole table with that key. Without a match the
// token comes back unchanged. A slot's run is only read inside entries 1 to count(). What
// SpellingIndex must answer.
std::string_view lookupIdent(std::string_view token, const IdentTable& keywordTable,
                             const LetterIndex& keywordIndex, const IdentTable& identTable,
                             const LetterIndex& identIndex);

// What lookupIdent finds, when it finds an entry: the entry's table (0 the keywords, 1 the
// identifiers) and its spelling.
struct FoundIdent {
  std::size_t table = 0;
  std::string_view spelling;
};
std::optional<FoundIdent> findIdent(std::string_view token, const IdentTable& keywordTable,
                                    const LetterIndex& keywordIndex, const IdentTable& identTable,
                                    const LetterIndex& identIndex);

// The spelling of `token` through the dictionaries `layers` (tables as entries) in order: none
// when a word of `keep` has its upper case, else what findIdent finds in the first layer that
// holds it, in the letter case `cases` gives its table (capitalized: the first byte a capital,
// the others small letters; only letters change); none when no layer holds it. Single-byte
// text. What the index of layerDictionaries must answer.
std::optional<std::string> layeredSpelling(std::string_view token,
                                           const std::vector<CompiledDictionary>& layers,
                                           const Words& keep,
                                           const std::array<LetterCase, 2>& cases);

// A sorted table of `words`.
IdentTable tableOf(const Words& words);

// A dictionary of those comment pairs and tables, with their letter indexes.
CompiledDictionary dictionaryOf(const Pairs& pairs, const Words& keywords, const Words& idents);

// A dictionary of the lines of a comment-pair list (pair lines and region lines, as the make
// run reads them) and those tables. A line that is neither throws std::invalid_argument.
CompiledDictionary dictionaryOfLines(const Words& listLines, const Words& keywords,
                                     const Words& idents);

// dictionaryOfLines with the keywords begin, END, ERROR, STOP, the identifiers Length, X1,
// Kind, Cost, and guards of each kind: member access by "." (-after -before), END only right
// after a member byte, ERROR only before STOP, Length only as a call and right after one, Kind
// as a call or before "=", Cost before a number.
CompiledDictionary guardedDictionaryOfLines(const Words& listLines);

}  // namespace recase::testing_support
