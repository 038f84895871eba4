// The lookup that the conversion makes for every identifier token.
#pragma once

#include <cstddef>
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
  const char* find(std::string_view token) const { return find(token.data(), token.size(), 0); }

  // As find, where `readable` bytes from `token` on may be read (at least `length`): with 32 or
  // more, the token is read a word at a time in place instead of being copied first.
  const char* find(const char* token, std::size_t length, std::size_t readable) const;

 private:
  // A key as words of 8 bytes, the bytes past its length zero.
  struct KeyWords {
    std::uint64_t word[4] = {0, 0, 0, 0};
  };
  struct Slot {
    std::uint64_t head = 0;   // the key's first word
    std::uint32_t hash = 0;
    std::uint32_t key = 0;    // 1 + the number of its record in keys_, 0 for a free slot
  };
  struct Key {
    KeyWords words;
    const char* spelling = nullptr;
    std::size_t length = 0;
  };
  // Adds the entry unless its key is there already.
  void insert(const IdentEntry& entry);

  std::vector<Slot> slots_;  // a power of two, at least twice the keys held
  std::vector<Key> keys_;
  std::size_t mask_ = 0;
};

}  // namespace recase
