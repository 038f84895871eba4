// The lookup that the conversion makes for every identifier token.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "dictionary/compiled_dictionary.h"

namespace recase {

// Answers lookupIdent for a dictionary in time that does not grow with its tables: a hash of
// every key that lookupIdent can find, with the spelling it finds. The dictionary's tables must
// outlive the index and stay unchanged.
class SpellingIndex {
 public:
  explicit SpellingIndex(const CompiledDictionary& dictionary);

  // The spelling for `token`, or nullptr when the dictionaries have none; a spelling has the
  // token's length. Tokens longer than 32 bytes and the empty token find nothing.
  const char* find(std::string_view token) const;

 private:
  struct Slot {
    const IdentEntry* entry = nullptr;  // nullptr: a free slot
    std::uint32_t hash = 0;
  };
  // Adds the entry unless its key is there already.
  void insert(const IdentEntry& entry);

  std::vector<Slot> slots_;  // a power of two, at least twice the keys held
  std::size_t mask_ = 0;
};

}  // namespace recase
