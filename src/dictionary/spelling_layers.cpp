#include "dictionary/spelling_layers.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "dictionary/spelling_index.h"
#include "platform/fail_places.h"
#include "platform/input_file.h"

namespace recase {
namespace {

constexpr std::array<std::string_view, 2> kListNames = {"keyword", "identifier"};

char lowerCaseByte(char byte) { return byte >= 'A' && byte <= 'Z' ? char(byte - 'A' + 'a') : byte; }

// Calls `visit(table, spelling, length)` for entries 1 to count of each table of `dictionary`,
// the keyword table first, in either form. A spelling lies where the dictionary keeps it.
template <typename Visit>
void forEachEntry(const CompiledDictionary& dictionary, Visit visit) {
  for (std::size_t t = 0; t < 2; ++t) {
    const IdentTable& table = dictionary.tables[t];
    if (table.count() > 0) {
      for (std::size_t i = 1; i <= table.count(); ++i)
        visit(t, table.entries[i].spelling.data(), table.entries[i].spelling.size());
      continue;
    }
    const PackedTables& packed = dictionary.packed;
    const char* record = packed.bytes.data() + packed.begins[t];
    for (std::size_t i = 1; i <= packed.held[t]; ++i) {
      const auto length = static_cast<unsigned char>(record[0]);
      visit(t, record + 1, std::size_t{length});
      record += 1 + length;
    }
  }
}

// The table of `dictionary` that holds the spelling at `spelling`, as SpellingIndex found it.
std::size_t tableHolding(const CompiledDictionary& dictionary, const char* spelling) {
  for (std::size_t t = 0; t < 2; ++t) {
    const IdentTable& table = dictionary.tables[t];
    if (table.count() == 0) continue;
    const char* begin = reinterpret_cast<const char*>(table.entries.data());
    const char* end = begin + table.entries.size() * sizeof(IdentEntry);
    if (std::less_equal<>()(begin, spelling) && std::less<>()(spelling, end)) return t;
  }
  // Packed: the identifiers' records follow the keywords'.
  const PackedTables& packed = dictionary.packed;
  return static_cast<std::size_t>(spelling - packed.bytes.data()) > packed.begins[1] ? 1 : 0;
}

std::string keyOf(std::string_view word) { return std::string(makeEntry(word).key.view()); }

std::unordered_set<std::string> keptKeys(const SpellingChoices& choices) {
  std::unordered_set<std::string> kept;
  for (const std::string& word : choices.keep) kept.insert(keyOf(word));
  return kept;
}

// The kept words as dictionaries of keywords alone, as many as their tables need.
std::vector<CompiledDictionary> keptDictionaries(const SpellingChoices& choices) {
  std::vector<CompiledDictionary> kept;
  for (std::size_t from = 0; from < choices.keep.size(); from += kMaxTableEntries) {
    const std::size_t n = std::min(kMaxTableEntries, choices.keep.size() - from);
    CompiledDictionary& words = kept.emplace_back();
    words.tables[0] = allocateIdentTable(n);
    for (std::size_t i = 0; i < n; ++i)
      words.tables[0].entries[i + 1] = makeEntry(choices.keep[from + i]);
    sortIdentTable(words.tables[0]);
    words.indexes[0] = buildLetterIndex(words.tables[0]);
  }
  return kept;
}

}  // namespace

std::optional<LetterCase> letterCaseNamed(std::string_view name) {
  const std::string u = upperCase(name);
  if (u == "AS-LISTED") return LetterCase::AsListed;
  if (u == "UPPER") return LetterCase::Upper;
  if (u == "LOWER") return LetterCase::Lower;
  if (u == "CAPITALIZED") return LetterCase::Capitalized;
  return std::nullopt;
}

void applyLetterCase(LetterCase policy, ScanMode mode, char* spelling, std::size_t length) {
  if (policy == LetterCase::AsListed) return;
  for (std::size_t i = 0; i < length; ++i) {
    if (mode == ScanMode::ShiftJis && isLeadByte(spelling[i])) {
      ++i;  // the trail byte is no letter of its own
      continue;
    }
    const bool upper = policy == LetterCase::Upper || (policy == LetterCase::Capitalized && i == 0);
    spelling[i] = upper ? upperCaseByte(spelling[i]) : lowerCaseByte(spelling[i]);
  }
}

bool changesSpellings(const SpellingChoices& choices) {
  return !choices.keep.empty() || choices.cases[0] != LetterCase::AsListed ||
         choices.cases[1] != LetterCase::AsListed;
}

// A word is decided by the first layer whose own index finds it, and there by the entry that
// index finds: SpellingIndex settles which of a layer's entries of one key is reached, and its
// answer is the entry's own bytes. Each decided key goes into one table of the result once, so
// the index made of the result finds each where the layers would.
LayeredDictionary layerDictionaries(std::span<const CompiledDictionary> layers,
                                    std::size_t commentLayer, const SpellingChoices& choices,
                                    ScanMode mode) {
  LayeredDictionary result;
  CompiledDictionary& d = result.dictionary;
  d.comments = layers[commentLayer].comments;
  // The kept words and the layers before one decide what it may not: each is asked through an
  // index of its own, which costs no key to be made and hashed as a string.
  const std::vector<CompiledDictionary> kept = keptDictionaries(choices);
  std::vector<std::unique_ptr<SpellingIndex>> before;
  for (const CompiledDictionary& words : kept)
    before.push_back(std::make_unique<SpellingIndex>(words));
  // Per table and letter slot, the spellings taken, one after the other.
  std::array<std::array<std::string, kLetterSlots + 1>, 2> bySlot;
  std::array<std::size_t, 2> counts{};
  for (const CompiledDictionary& layer : layers) {
    const SpellingIndex index(layer);
    forEachEntry(layer, [&](std::size_t t, const char* spelling, std::size_t length) {
      if (length == 0 || index.find(spelling, length, 0) != spelling) return;
      for (const std::unique_ptr<SpellingIndex>& earlier : before)
        if (earlier->find(spelling, length, 0) != nullptr) return;
      std::string& slot = bySlot[t][static_cast<std::size_t>(
          letterSlot(static_cast<unsigned char>(upperCaseByte(spelling[0]))))];
      slot += static_cast<char>(length);
      const std::size_t at = slot.size();
      slot.append(spelling, length);
      applyLetterCase(choices.cases[t], mode, slot.data() + at, length);
      ++counts[t];
    });
    // A word's guard goes with the entry that decides it.
    for (const GuardLine& line : layer.guards.lines) {
      std::string_view word;
      SpellingGuard guard;
      if (!parseGuardedLine(line.text, word, guard)) continue;
      const char* found = index.find(word);
      if (found == nullptr || static_cast<int>(tableHolding(layer, found)) != line.table) continue;
      if (std::any_of(before.begin(), before.end(),
                      [word](const std::unique_ptr<SpellingIndex>& earlier) {
                        return earlier->find(word) != nullptr;
                      }))
        continue;
      d.guards.lines.push_back(line);
    }
    before.push_back(std::make_unique<SpellingIndex>(layer));
  }
  d.guards.member = layers[commentLayer].guards.member;
  d.guards.memberLine = layers[commentLayer].guards.memberLine;
  d.runtimeNames = layers[commentLayer].runtimeNames;
  PackedTables& packed = d.packed;
  std::size_t bytes = kPackedSlack;
  for (std::size_t t = 0; t < 2; ++t) {
    if (counts[t] > kMaxTableEntries) {
      result.dictionary = CompiledDictionary{};
      result.refusal = "the layers' " + std::string(kListNames[t]) + " lists hold " +
                       std::to_string(counts[t]) + " words together, more than the " +
                       std::to_string(kMaxTableEntries) + " a table can hold";
      return result;
    }
    for (const std::string& slot : bySlot[t]) bytes += slot.size();
  }
  packed.bytes.reserve(bytes);
  for (std::size_t t = 0; t < 2; ++t) {
    packed.counts[t] = static_cast<std::uint16_t>(counts[t]);
    packed.held[t] = static_cast<std::uint32_t>(counts[t]);
    packed.begins[t] = packed.bytes.size();
    std::size_t entry = 1;
    for (std::size_t s = 1; s <= kLetterSlots; ++s) {
      const std::string& slot = bySlot[t][s];
      std::size_t n = 0;
      for (std::size_t at = 0; at < slot.size(); at += 1 + static_cast<unsigned char>(slot[at]))
        ++n;
      if (n > 0)
        d.indexes[t][s] = {static_cast<std::uint16_t>(entry), static_cast<std::uint16_t>(n)};
      entry += n;
      packed.bytes.insert(packed.bytes.end(), slot.begin(), slot.end());
    }
  }
  packed.bytes.resize(packed.bytes.size() + kPackedSlack);
  return result;
}

SpellingSource spellingSource(std::string_view word, std::span<const CompiledDictionary> layers,
                              const SpellingChoices& choices, ScanMode mode) {
  SpellingSource source;
  if (keptKeys(choices).contains(keyOf(word))) {
    source.kind = SpellingSource::Kind::Kept;
    return source;
  }
  for (std::size_t l = 0; l < layers.size(); ++l) {
    const SpellingIndex index(layers[l]);
    const char* found = index.find(word);
    if (found == nullptr) continue;
    source.kind = SpellingSource::Kind::Listed;
    source.layer = l;
    source.table = tableHolding(layers[l], found);
    source.entry.assign(found, word.size());
    source.spelling = source.entry;
    applyLetterCase(choices.cases[source.table], mode, source.spelling.data(),
                    source.spelling.size());
    return source;
  }
  return source;
}

// An entry is a finding when its layer's index reaches another entry of its word (listed
// again), when it is the one reached but a layer before it, or the keep list, decides the word
// (shadowed), or when it decides a word that code text never holds (not met).
std::vector<std::string> lintLayers(std::span<const CompiledDictionary> layers,
                                    std::span<const std::string> names,
                                    const SpellingChoices& choices,
                                    const std::unordered_set<std::string>* met) {
  struct Decision {
    std::size_t layer = 0;  // layers.size() for a kept word
    std::size_t table = 0;
    std::string spelling;
  };
  std::unordered_map<std::string, Decision> decided;
  for (const std::string& word : choices.keep)
    decided.try_emplace(keyOf(word), Decision{layers.size(), 0, word});
  std::vector<std::string> findings;
  for (std::size_t l = 0; l < layers.size(); ++l) {
    const SpellingIndex index(layers[l]);
    forEachEntry(layers[l], [&](std::size_t t, const char* spelling, std::size_t length) {
      if (length == 0) return;
      const std::string_view text(spelling, length);
      const std::string key = keyOf(text);
      const std::string where =
          names[l] + ": " + std::string(kListNames[t]) + " list " + std::string(text) + ": ";
      const char* reached = index.find(spelling, length, 0);
      if (reached != spelling) {
        if (reached == nullptr || std::string_view(reached, length) == text) return;
        const std::size_t other = tableHolding(layers[l], reached);
        findings.push_back(where + "listed again, as " + std::string(reached, length) + " in the " +
                           std::string(kListNames[other]) + " list, which spells it");
        return;
      }
      const auto [at, first] = decided.try_emplace(key, Decision{l, t, std::string(text)});
      if (!first) {
        const Decision& d = at->second;
        if (d.layer == layers.size()) {
          findings.push_back(where + "shadowed by a kept word");
        } else {
          findings.push_back(where + "shadowed by layer " + std::to_string(d.layer + 1) + " (" +
                             names[d.layer] + "), " + std::string(kListNames[d.table]) + " list " +
                             d.spelling);
        }
        return;
      }
      const bool countable = length >= 2 && !(text[0] >= '0' && text[0] <= '9') &&
                             std::any_of(text.begin(), text.end(), [](char c) {
                               return upperCaseByte(c) >= 'A' && upperCaseByte(c) <= 'Z';
                             });
      if (met != nullptr && countable && !met->contains(key))
        findings.push_back(where + "met nowhere in the code text of the files");
    });
  }
  return findings;
}

void readKeepList(std::string_view name, std::vector<std::string>& words,
                  const SkippedLineNote& noteSkipped) {
  LineReader in(name, kKeepListPlace);
  LineText line;
  for (std::size_t lineNumber = 1; !in.atEnd(); ++lineNumber) {
    in.readLine(line);
    if (isIdentLine(line.view())) {
      words.emplace_back(line.view());
    } else if (!line.empty() && noteSkipped) {
      noteSkipped(std::string(name) + " line " + std::to_string(lineNumber) +
                  ": not an identifier of up to " + std::to_string(kMaxIdentBytes) +
                  " bytes; skipped");
    }
  }
  in.close();
}

}  // namespace recase
