// The lookup that the conversion makes for every identifier token.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "dictionary/compiled_dictionary.h"
#include "platform/table_memory.h"

namespace recase {

// Answers lookupIdent for a dictionary in time that does not grow with its tables: a hash of
// every key that lookupIdent can find, naming the spelling it finds. Each table is taken from
// `tables`, or from `packed` when `tables` holds no entries for it; keys are the upper case of
// their spellings, as makeEntry and readCompiledDictionary make them. The dictionary must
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
    const std::uint64_t kept = ~std::uint64_t{0} >> (64 - 8 * length);
    const std::uint64_t word = loadWord(token) & kept;
    const std::uint32_t hash = hashOfHead(foldWord(word), length);
    const std::uint8_t tag = tagOf(hash);
    // A spelling has the token's upper case when it differs from it only in the case bits of
    // letters.
    const std::uint64_t upper = upperWord(word);
    const std::uint64_t mustMatch = kept & ~caseBitsOfCapitals(upper);
    for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
      if (tags_[at] == 0) return nullptr;
      if (tags_[at] != tag || (refs_[at] & kLengthBits) != length - 1) continue;
      const char* spelling = spellingOf(refs_[at]);
      if (((loadWord(spelling) ^ upper) & mustMatch) == 0) return spelling;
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
  // The bit 0x20 of each byte "A"-"Z" of the word, the one bit in which a capital and its
  // small letter differ; nothing for the other bytes.
  static std::uint64_t caseBitsOfCapitals(std::uint64_t word) {
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    const std::uint64_t low = word & ~kHigh;
    const std::uint64_t atLeastA = low + 0x3F3F3F3F3F3F3F3Full;  // 0x80 - 'A'
    const std::uint64_t aboveZ = low + 0x2525252525252525ull;    // 0x80 - 'Z' - 1
    return (atLeastA & ~aboveZ & ~word & kHigh) >> 2;
  }
  // Every byte of the word with the bit that tells a letter from its capital set: bytes with the
  // same upper case fold alike (and so do a few other pairs, which then only share a hash).
  static std::uint64_t foldWord(std::uint64_t word) { return word | 0x2020202020202020ull; }
  // The hash of a key by its first word, folded, and its length; the further words are mixed in
  // by the .cpp's hashOfKey.
  static std::uint32_t hashOfHead(std::uint64_t foldedHead, std::size_t length) {
    return static_cast<std::uint32_t>(((foldedHead ^ length) * 0x9E3779B97F4A7C15ull) >> 32);
  }

 private:
  // A slot's reference to its key: bit 31 the table, then the spelling's offset from that
  // table's base, then in the low 5 bits the key's length less one.
  static constexpr std::uint32_t kLengthBits = 31;
  static constexpr int kOffsetShift = 5;
  static constexpr std::uint32_t kMaxOffset = (1u << 26) - 1;

  static std::uint64_t loadWord(const char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
  }
  // A slot's tag: seven of the high bits of the hash, which pick no slot in a table of up to
  // 2^24 slots, and a low bit that keeps it from 0.
  static std::uint8_t tagOf(std::uint32_t hash) {
    return static_cast<std::uint8_t>(hash >> 24 | 1);
  }
  const char* spellingOf(std::uint32_t ref) const {
    return bases_[ref >> 31] + ((ref >> kOffsetShift) & kMaxOffset);
  }

  const char* findWords(const char* token, std::size_t length, std::size_t readable) const;

  // A power of two of slots, at least 3/2 of the entries; a key's probe begins at the slot that
  // the low bits of its hash name and goes on to the next slot, from the last to the first, up
  // to a free one.
  std::size_t mask_ = 0;
  std::vector<std::uint8_t, TableAllocator<std::uint8_t>> tags_;    // 0 for a free slot
  std::vector<std::uint32_t, TableAllocator<std::uint32_t>> refs_;  // for a slot in use
  std::array<const char*, 2> bases_{};
};

}  // namespace recase
