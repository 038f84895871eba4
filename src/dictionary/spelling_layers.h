// Several compiled dictionaries taken as one, words kept out of it and the letter case of each
// list chosen, all settled when the dictionaries are loaded.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "dictionary/compiled_dictionary.h"
#include "dictionary/dictionary_compiler.h"
#include "text/byte_class.h"

namespace recase {

// The letter case a list's spellings take: as written in the list, all capitals, all small
// letters, or capitalized (the first byte a capital, every other one a small letter).
enum class LetterCase { AsListed, Upper, Lower, Capitalized };

// The policy named `name`, in any letter case: "as-listed", "upper", "lower", "capitalized";
// nothing for any other.
std::optional<LetterCase> letterCaseNamed(std::string_view name);

// Puts the `length` bytes at `spelling` into `policy`'s letter case. Only "a"-"z" and "A"-"Z"
// change, so the length and the upper case stay; in Shift-JIS mode a lead byte and the byte
// after it stay as they are, and a lead byte counts as the first byte for Capitalized.
void applyLetterCase(LetterCase policy, ScanMode mode, char* spelling, std::size_t length);

// What a run asks of its dictionaries beyond the one of -P.
struct SpellingChoices {
  std::array<LetterCase, 2> cases{};  // of the keyword list, of the identifier list
  std::vector<std::string> keep;      // words never respelled, in any letter case
};

// Whether `choices` asks for anything: without layers, kept words or a case policy, a run takes
// its one dictionary as it was read.
bool changesSpellings(const SpellingChoices& choices);

// The dictionaries `layers` (in the order they are consulted, either table form) as one, in
// the packed form: its comment pairs are those of layers[commentLayer]; a word (in any letter
// case) is spelt as the first layer that holds it spells it, that layer's keyword table first,
// then its identifier table, in the letter case that `choices` gives that list; a word of
// choices.keep is in none, and keeps the guard (dictionary/spelling_guards.h) of the entry that
// decides it; the member rule is that of layers[commentLayer]. Each word is held once. Empty
// `refusal` when the union of a list fits a table; else one line saying which overflowed, and the
// dictionary is empty. The layers need not outlive the result.
struct LayeredDictionary {
  CompiledDictionary dictionary;
  std::string refusal;
};
LayeredDictionary layerDictionaries(std::span<const CompiledDictionary> layers,
                                    std::size_t commentLayer, const SpellingChoices& choices,
                                    ScanMode mode);

// Which layer decided the spelling of `word`, as layerDictionaries decides it.
struct SpellingSource {
  enum class Kind { Listed, Kept, Unlisted } kind = Kind::Unlisted;
  std::size_t layer = 0;  // from 0, when Listed
  std::size_t table = 0;  // 0 the keyword list, 1 the identifier list
  std::string entry;      // the spelling as the layer holds it
  std::string spelling;   // in its list's letter case
};
SpellingSource spellingSource(std::string_view word, std::span<const CompiledDictionary> layers,
                              const SpellingChoices& choices, ScanMode mode);

// The findings of a look over `layers` (named `names`, in the order they are consulted), one
// line each, layer by layer in entry order: an entry whose word its layer lists again in another
// spelling, which the layer does not use ("LAYER: keyword list Begin: listed again, as BEGIN in
// the identifier list, which spells it"); an entry that an earlier layer or a kept word shadows;
// and, when `met` is given (the upper case of every identifier met in code text), an entry that
// spells a word none of them is, if it has 2 bytes or more, a letter and no digit first (what
// `met` can hold). An entry listed twice in one spelling is no finding.
std::vector<std::string> lintLayers(std::span<const CompiledDictionary> layers,
                                    std::span<const std::string> names,
                                    const SpellingChoices& choices,
                                    const std::unordered_set<std::string>* met);

// Adds the words of the keep list `name` to `words`: one a line, each an identifier line (see
// isIdentLine); every other non-empty line is named to `noteSkipped` and left out. A list that
// cannot be read ends the run with the fatal report, as every file failure does.
void readKeepList(std::string_view name, std::vector<std::string>& words,
                  const SkippedLineNote& noteSkipped);

}  // namespace recase
