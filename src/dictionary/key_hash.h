// The word-at-a-time case folding and hashes of dictionary keys, which the spelling index and
// the conversion's tables share: a key is the upper case of its spelling, and each of these
// gives the same for a token in any case.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace recase {

// The numbers of the hashes and of upperWord, which the wide lookup takes into its lanes too:
// the top bit of every byte, 0x80 - "a" and 0x80 - "z" - 1 in every byte.
inline constexpr std::uint64_t kHeadMultiplier = 0x9E3779B97F4A7C15ull;
inline constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
inline constexpr std::uint64_t kToSmallA = 0x1F1F1F1F1F1F1F1Full;
inline constexpr std::uint64_t kPastSmallZ = 0x0505050505050505ull;

// Each byte "a"-"z" of the word becomes its capital, every other byte stays: the upper case
// of eight bytes at once. A byte below 0x80 gets its top bit set by the first sum when it is
// "a" or above, and by the second when it is above "z".
inline std::uint64_t upperWord(std::uint64_t word) {
  const std::uint64_t low = word & ~kHighBits;
  const std::uint64_t atLeastA = low + kToSmallA;
  const std::uint64_t aboveZ = low + kPastSmallZ;
  return word ^ ((atLeastA & ~aboveZ & ~word & kHighBits) >> 2);
}

// The bit 0x20 of each byte "A"-"Z" of the word, the one bit in which a capital and its small
// letter differ; nothing for the other bytes.
inline std::uint64_t caseBitsOfCapitals(std::uint64_t word) {
  const std::uint64_t low = word & ~kHighBits;
  const std::uint64_t atLeastA = low + 0x3F3F3F3F3F3F3F3Full;  // 0x80 - 'A'
  const std::uint64_t aboveZ = low + 0x2525252525252525ull;    // 0x80 - 'Z' - 1
  return (atLeastA & ~aboveZ & ~word & kHighBits) >> 2;
}

// Every byte of the word with the bit that tells a letter from its capital set: bytes with the
// same upper case fold alike (and so do a few other pairs, which then only share a hash).
constexpr std::uint64_t foldWord(std::uint64_t word) { return word | 0x2020202020202020ull; }

// The hash of a key's first word, folded, and its length: the filter's bit is picked by its top
// bits.
inline std::uint64_t hashOfHead(std::uint64_t foldedFirst, std::size_t length) {
  return (foldedFirst ^ length) * kHeadMultiplier;
}

// What hashOfWords mixes into a head's hash for the last word, folded.
constexpr std::uint64_t lastMix(std::uint64_t foldedLast) {
  return std::rotl(foldedLast, 29) * 0xBF58476D1CE4E5B9ull;
}

// The hash of a key of up to 16 bytes: its head's hash with the last word, folded, mixed in
// (`foldedLast` is that of 0 for a key of up to 8 bytes); a longer key's further words are mixed
// in by hashOfLongKey.
inline std::uint64_t hashOfWords(std::uint64_t head, std::uint64_t foldedLast) {
  const std::uint64_t hash = head ^ lastMix(foldedLast);
  return hash ^ hash >> 31;
}

// The hash of a key of 17 to 32 bytes, all of which must be readable: its first and last word
// and, mixed in after them, the words from byte 8 on that lie wholly inside it; together they
// cover every byte.
inline std::uint64_t hashOfLongKey(const char* token, std::size_t length) {
  auto word = [token](std::size_t at) {
    std::uint64_t bytes;
    std::memcpy(&bytes, token + at, sizeof bytes);
    return foldWord(bytes);
  };
  std::uint64_t hash = hashOfWords(hashOfHead(word(0), length), word(length - 8));
  hash = (hash ^ word(8)) * 0x94D049BB133111EBull;
  if (length >= 24) hash = (hash ^ word(16)) * 0x94D049BB133111EBull;
  return hash ^ hash >> 31;
}

}  // namespace recase
