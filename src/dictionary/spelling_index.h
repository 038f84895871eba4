// The lookup that the conversion makes for every identifier token.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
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
  const char* find(const char* token, std::size_t length, std::size_t readable) const {
    if (length - 1 >= kMaxIdentBytes) return nullptr;  // empty, or longer than any key
    if (length > 8 || readable < kMaxIdentBytes) return findWords(token, length, readable);
    std::uint64_t head;
    std::memcpy(&head, token, sizeof head);
    head = upperWord(head) & ((~std::uint64_t{0}) >> (64 - 8 * length));
    const std::uint32_t hash = hashOfHead(head, length);
    for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
      const Slot& slot = slots_[at];
      if (slot.key == 0) return nullptr;
      if (slot.head == head && slot.hash == hash) {
        const Key& key = keys_[slot.key - 1];
        if (key.length == length) return key.spelling;
      }
    }
  }

  // Each byte "a"-"z" of the word becomes its capital, every other byte stays: the upper case
  // of eight bytes at once. A byte below 0x80 gets its top bit set by the first sum when it is
  // "a" or above, and by the second when it is above "z".
  static std::uint64_t upperWord(std::uint64_t word) {
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    const std::uint64_t low = word & ~kHigh;
    const std::uint64_t atLeastA = low + 0x1F1F1F1F1F1F1F1Full;  // 0x80 - 'a' in every byte
    const std::uint64_t aboveZ = low + 0x0505050505050505ull;    // 0x80 - 'z' - 1
    return word ^ ((atLeastA & ~aboveZ & ~word & kHigh) >> 2);
  }
  // The hash of a key by its first word and its length, mixed with the further words by
  // hashOfWords.
  static std::uint32_t hashOfHead(std::uint64_t head, std::size_t length) {
    return static_cast<std::uint32_t>(((head ^ length) * 0x9E3779B97F4A7C15ull) >> 32);
  }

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
  const char* findWords(const char* token, std::size_t length, std::size_t readable) const;
  // Puts key k of keys_ into a slot unless an equal key is there already.
  void insert(std::uint32_t k, std::uint32_t hash);

  std::vector<Slot> slots_;  // a power of two, at least twice the keys held
  std::vector<Key> keys_;    // every key reached, in lookup order; a slot names one
  std::size_t mask_ = 0;
};

}  // namespace recase
