// The lookup that the conversion makes for every identifier token.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "dictionary/compiled_dictionary.h"
#include "dictionary/key_hash.h"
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
  // The probe points into the index's own tables.
  SpellingIndex(const SpellingIndex&) = delete;
  SpellingIndex& operator=(const SpellingIndex&) = delete;

  // The spelling for `token`, or nullptr when the dictionaries have none; a spelling has the
  // token's length. Tokens longer than 32 bytes and the empty token find nothing.
  const char* find(std::string_view token) const { return find(token.data(), token.size(), 0); }

  // The lookup's tables as plain pointers and numbers. A caller that converts text holds a
  // copy in locals: the compiler then keeps them in registers between the stores into the text,
  // which could otherwise have changed the members of the index they were read from.
  class Probe {
   public:
    // As find, where `readable` bytes from `token` on may be read (at least `length`): with 8
    // or more, the token is read a word at a time in place instead of being copied first.
    const char* find(const char* token, std::size_t length, std::size_t readable) const {
      return lookUp<false>(token, length, readable);
    }
    // As find, but nullptr also where the token of up to 16 bytes stands as its spelling
    // already (a longer one may find its spelling all the same): what the conversion needs,
    // which leaves such a token alone. The test is all but free where the key's words are
    // compared anyway.
    const char* findRespelling(const char* token, std::size_t length, std::size_t readable) const {
      return lookUp<true>(token, length, readable);
    }
    // As find, for a token that passesFilter, whose first word (8 bytes from it on) is
    // `word`: the filter is not asked again. A token that stands as its spelling finds it, so
    // that the caller can store the spelling without a branch on whether it differs.
    const char* findPassed(const char* token, std::uint64_t word, std::size_t length) const {
      if (length - 1 >= maxLength_) return nullptr;  // longer than any key (rare past the filter)
      const std::uint64_t first = word & kFirstWordMasks[length];
      const std::uint64_t head = hashOfHead(foldWord(first), length);
      return length <= 8 ? findShortKey<false>(length, first, head)
                         : findKey<false>(token, length, first, head);
    }
    // Whether this processor runs lookUpWide (AVX-512), chosen when the index is made.
    bool wide() const { return wide_; }
    // Where wide(): findPassed for `count` tokens that passed the filter, 8 at a time. Token j
    // lies at starts[j] in a text of `size` bytes, of lengths[j] bytes, and its first word is
    // words[j]. Each of up to 8 bytes that lies 8 bytes or more before the text's end and whose
    // key stands in the slot its hash names goes to `places`, in their order, with the word to
    // store there in `answers`: its spelling in its own bytes, the other bytes of its first word
    // as they are. The numbers j of the others, but for those whose slot is free, go to
    // `others`, for findPassed. Each of the three needs room for count + 8.
    struct WideAnswers {
      std::size_t stored = 0;
      std::size_t others = 0;
    };
    WideAnswers lookUpWide(std::size_t size, const std::size_t* starts,
                           const std::uint32_t* lengths, const std::uint64_t* words,
                           std::size_t count, std::size_t* places, std::uint64_t* answers,
                           std::uint32_t* others) const;
    // 1 when the filter lets the token whose first word is `word` pass, else 0, without a
    // branch. A token longer than any key may pass too (findPassed turns it away): testing every
    // token's length here would cost more than the few that pass cost there. The lookups test
    // the same first.
    std::size_t passesFilter(std::uint64_t word, std::size_t length) const {
      // A token of 64 bytes or more takes the mask of its length modulo 64.
      const std::uint64_t first = word & kFirstWordMasks[length & 63];
      const std::uint64_t bit = hashOfHead(foldWord(first), length) >> filterShift_;
      return static_cast<std::size_t>(filter_[bit >> 6] >> (bit & 63) & 1);
    }

   private:
    friend class SpellingIndex;

    // Of the hash, bits from 40 on pick the slot (up to 2^24 of them).
    std::size_t slotOf(std::uint64_t hash) const { return (hash >> 40) & mask_; }
    const char* spellingOf(std::uint32_t ref) const {
      return bases_[ref >> 31] + ((ref >> kOffsetShift) & kMaxOffset);
    }
    // find, or findRespelling when `kRespelling`. A filter of sixteen bits or more per key,
    // picked by the token's first word and length, turns away most tokens that are no key
    // before the hash table is probed.
    template <bool kRespelling>
    const char* lookUp(const char* token, std::size_t length, std::size_t readable) const {
      if (length - 1 >= maxLength_) return nullptr;  // empty, or longer than any key
      // A longer token is read only inside itself.
      if (length < 8 && readable < 8) return findCopied<kRespelling>(token, length);
      const std::uint64_t first = loadWord(token) & kFirstWordMasks[length];
      const std::uint64_t head = hashOfHead(foldWord(first), length);
      const std::uint64_t bit = head >> filterShift_;
      if ((filter_[bit >> 6] >> (bit & 63) & 1) == 0) return nullptr;
      return length <= 8 ? findShortKey<kRespelling>(length, first, head)
                         : findKey<kRespelling>(token, length, first, head);
    }
    // lookUp for a short token near the end of what may be read: on a copy of it.
    template <bool kRespelling>
    const char* findCopied(const char* token, std::size_t length) const;
    // lookUp past the filter: `first` is the token's first word (its bytes alone) and `head`
    // its hashOfHead; findShortKey for a token of up to 8 bytes, most of them, findKey for the
    // others.
    template <bool kRespelling>
    const char* findShortKey(std::size_t length, std::uint64_t first, std::uint64_t head) const;
    template <bool kRespelling>
    const char* findKey(const char* token, std::size_t length, std::uint64_t first,
                        std::uint64_t head) const;

    // A power of two of slots, at least 3/2 of the entries; a key's probe begins at the slot
    // that the low bits of its hash name and goes on to the next slot, from the last to the
    // first, up to a free one.
    std::size_t mask_ = 0;
    std::size_t maxLength_ = 0;              // of the longest key
    int filterShift_ = 64;                   // 64 less the power of two of the filter's bits
    const std::uint64_t* filter_ = nullptr;  // a bit set for each key
    const std::uint64_t* words_ = nullptr;   // the upper case of the key's first word
    const std::uint32_t* refs_ = nullptr;    // 0 for a free slot
    std::array<const char*, 2> bases_{};
    bool wide_ = false;
  };

  // A copy of the lookup's tables, valid as long as the index.
  Probe probe() const { return probe_; }

  // As Probe::find and Probe::findRespelling.
  const char* find(const char* token, std::size_t length, std::size_t readable) const {
    return probe_.find(token, length, readable);
  }
  const char* findRespelling(const char* token, std::size_t length, std::size_t readable) const {
    return probe_.findRespelling(token, length, readable);
  }

 private:
  // A slot's reference to its key: bit 31 the table, then the spelling's offset from that
  // table's base, then in the low 5 bits lengthBitsOf the key's length. A free slot's is 0: no
  // spelling lies at a table's base, and 0 reads as the length 32, which no short key has.
  static constexpr std::uint32_t kLengthBits = 31;
  static std::uint32_t lengthBitsOf(std::size_t length) {
    return static_cast<std::uint32_t>(length - 1) ^ kLengthBits;
  }
  static constexpr int kOffsetShift = 5;
  static constexpr std::uint32_t kMaxOffset = (1u << 26) - 1;

  static std::uint64_t loadWord(const char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
  }
  // By a key's length (and any other below 64), the bytes of its first word that are its own.
  static constexpr std::array<std::uint64_t, 64> kFirstWordMasks = [] {
    std::array<std::uint64_t, 64> masks{};
    for (std::size_t length = 0; length < masks.size(); ++length)
      masks[length] = length >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * length)) - 1;
    return masks;
  }();
  // Whether the bytes 8 to length - 9 of a spelling and a token of 17 to 32 bytes have the same
  // upper case.
  static bool sameMiddle(const char* spelling, const char* token, std::size_t length);

  Probe probe_;
  std::vector<std::uint64_t, TableAllocator<std::uint64_t>> filter_;
  std::vector<std::uint64_t, TableAllocator<std::uint64_t>> words_;
  std::vector<std::uint32_t, TableAllocator<std::uint32_t>> refs_;
};

// A slot holds the upper case of its key's first word, which for a key of up to 8 bytes is the
// whole key, so that the branch on a key found waits for no load of its spelling.
template <bool kRespelling>
inline const char* SpellingIndex::Probe::findShortKey(std::size_t length, std::uint64_t first,
                                                      std::uint64_t head) const {
  const std::uint64_t upperFirst = upperWord(first);
  constexpr std::uint64_t kNoLast = 0x2020202020202020ull;  // foldWord(0)
  const std::uint64_t hash = hashOfWords(head, kNoLast);
  const std::uint32_t lengthBits = lengthBitsOf(length);
  for (std::size_t at = slotOf(hash);; at = (at + 1) & mask_) {
    const std::uint32_t ref = refs_[at];
    if (((words_[at] ^ upperFirst) | ((ref & kLengthBits) ^ lengthBits)) == 0) {
      const char* spelling = spellingOf(ref);
      if (kRespelling && ((loadWord(spelling) ^ first) & kFirstWordMasks[length]) == 0)
        return nullptr;
      return spelling;
    }
    if (ref == 0) return nullptr;
  }
}

}  // namespace recase
