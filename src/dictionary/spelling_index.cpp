#include "dictionary/spelling_index.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "text/byte_class.h"

// The vector code is left out of a build with RECASE_NO_VECTOR.
#if defined(__x86_64__) && !defined(RECASE_NO_VECTOR)
#include <immintrin.h>
#define RECASE_WIDE_LOOKUP 1
#endif

namespace recase {
namespace {

static_assert(std::endian::native == std::endian::little, "a word's first byte is its low byte");

constexpr std::size_t kMinSlots = 16;
constexpr std::size_t kMinFilterWords = 8;
constexpr std::size_t kMaxFilterWords = std::size_t{1} << 16;
// Spellings are read 32 bytes at a time (sameKey), the last packed one in the slack after it.
static_assert(kPackedSlack >= kMaxIdentBytes, "a key's words may be read past any spelling");

// Per key length, the masks that keep that many bytes of a key's four words.
struct KeyMasks {
  std::uint64_t word[kMaxIdentBytes + 1][4] = {};
};

constexpr KeyMasks makeKeyMasks() {
  KeyMasks masks;
  for (std::size_t length = 0; length <= kMaxIdentBytes; ++length)
    for (std::size_t w = 0; w < 4; ++w) {
      const std::size_t bytes = std::min<std::size_t>(8, length - std::min(length, 8 * w));
      masks.word[length][w] =
          bytes == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * bytes)) - 1;
    }
  return masks;
}

constexpr KeyMasks kKeyMasks = makeKeyMasks();

std::uint64_t loadWord(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// The hash of the key of the `length` bytes (1 to 32) at `bytes`, of which 32 may be read, as
// find makes it of a token.
std::uint64_t hashOfKey(const char* bytes, std::size_t length) {
  if (length > 16) return hashOfLongKey(bytes, length);
  const std::uint64_t first = loadWord(bytes) & kKeyMasks.word[length][0];
  const std::uint64_t last = length > 8 ? loadWord(bytes + length - 8) : 0;
  return hashOfWords(hashOfHead(foldWord(first), length), foldWord(last));
}

// Whether the `length` bytes at `a` and at `b` (of both, 32 may be read) have the same upper
// case.
bool sameKey(const char* a, const char* b, std::size_t length) {
  const std::uint64_t* masks = kKeyMasks.word[length];
  std::uint64_t differ = 0;
  for (std::size_t w = 0; w < 4; ++w)
    differ |= (upperWord(loadWord(a + 8 * w)) ^ upperWord(loadWord(b + 8 * w))) & masks[w];
  return differ == 0;
}

// Whether lookupIdent can reach entry `i` of a table with `index`, given the length of its key
// and the key's first byte: a key that begins with "_" is sought in the whole table, any other
// only in the run of its own slot. No token is empty, so an empty key is never reached.
bool reachable(const LetterIndex& index, std::size_t i, std::size_t length, char first) {
  if (length == 0) return false;
  if (first == '_') return true;
  const LetterSlot slot = index[first >= 'A' && first <= 'Z' ? first - 'A' + 1 : kLetterSlots];
  return i >= slot.first && i < std::size_t{slot.first} + slot.count;  // entry 0 is no entry
}

}  // namespace

// Which of several entries with one key lookupIdent finds depends only on the entries of that
// key: they all begin with the same byte, so they are met in one slot's run of the keyword table
// and then of the identifier table (or, for "_", in both whole tables), in entry order. So the
// entries are put in table by table in entry order, and the first of each key stays.
SpellingIndex::SpellingIndex(const CompiledDictionary& dictionary) {
  const auto& tables = dictionary.tables;
  const PackedTables& packed = dictionary.packed;
  std::size_t keys = 0;
  for (std::size_t t = 0; t < 2; ++t)
    keys += tables[t].count() > 0 ? tables[t].count() : packed.held[t];
  // At least 3/2 slots a key; up to 4096 slots (48 KiB, which stay in the cache) eight, so that
  // a key seldom lies past the slot its hash names, which costs a mispredicted branch.
  constexpr std::size_t kCachedSlots = 4096;
  std::size_t size = kMinSlots;
  while (2 * size < 3 * keys || (size < 8 * keys && size < kCachedSlots)) size *= 2;
  Probe& probe = probe_;
  probe.mask_ = size - 1;
  words_.resize(size);  // zero, as fresh table memory is
  refs_.resize(size);
  // The filter: sixteen bits or more for each key, so that a token that is no key passes it
  // seldom; at most 512 KiB. Up to 32 KiB, which stays in the cache, sixty-four bits: a token
  // that passes and is no key costs a lookup and mostly a mispredicted branch, and with a
  // dictionary of some hundred keys one in twenty tokens of real code that are no key passed
  // sixteen bits.
  std::size_t filterWords = kMinFilterWords;
  probe.filterShift_ = 64 - 9;  // 2^9 bits in 8 words
  constexpr std::size_t kCachedFilterWords = 4096;
  while (filterWords < kMaxFilterWords &&
         (4 * filterWords < keys || (filterWords < keys && filterWords < kCachedFilterWords))) {
    filterWords *= 2;
    --probe.filterShift_;
  }
  filter_.resize(filterWords);

  // The slots through local pointers, which the stores to them cannot change.
  std::uint64_t* const words = words_.data();
  std::uint32_t* const refs = refs_.data();
  const std::size_t mask = probe.mask_;
  const auto insert = [&](std::uint32_t table, const char* base, const char* spelling,
                          std::size_t length) {
    const std::uint64_t hash = hashOfKey(spelling, length);
    const std::uint64_t first = loadWord(spelling) & kKeyMasks.word[length][0];
    const std::uint64_t upperFirst = upperWord(first);
    const std::uint32_t lengthBits = lengthBitsOf(length);
    for (std::size_t at = probe.slotOf(hash);; at = (at + 1) & mask) {
      if (refs[at] == 0) {
        const auto offset = static_cast<std::uint32_t>(spelling - base);
        words[at] = upperFirst;
        refs[at] = table << 31 | offset << kOffsetShift | lengthBits;
        const std::uint64_t bit = hashOfHead(foldWord(first), length) >> probe.filterShift_;
        filter_[bit >> 6] |= std::uint64_t{1} << (bit & 63);
        probe.maxLength_ = std::max(probe.maxLength_, length);
        return;
      }
      if (words[at] == upperFirst && (refs[at] & kLengthBits) == lengthBits &&
          sameKey(probe.spellingOf(refs[at]), spelling, length))
        return;  // the first one stays
    }
  };

  // Offsets from a table's base stay below 2^26: a table block has at most 65536 entries of 66
  // bytes, and the packed records of both tables at most 2 * 65535 * 33 bytes.
  for (std::uint32_t t = 0; t < 2; ++t) {
    const LetterIndex& index = dictionary.indexes[t];
    // In a table sorted by key, as the make run writes them, the entries of one key stand
    // together: one with the key of the reachable entry before it is not sought again.
    const char* previous = nullptr;
    std::size_t previousLength = 0;
    const auto take = [&](const char* base, std::size_t i, const char* spelling,
                          std::size_t length) {
      if (!reachable(index, i, length, upperCaseByte(spelling[0]))) return;
      if (length != previousLength || !sameKey(previous, spelling, length))
        insert(t, base, spelling, length);
      previous = spelling;
      previousLength = length;
    };
    if (tables[t].count() > 0) {
      const IdentTable& table = tables[t];
      const char* base = reinterpret_cast<const char*>(table.entries.data());
      probe.bases_[t] = base;
      for (std::size_t i = 1; i <= table.count(); ++i) {
        const ByteText<kMaxIdentBytes>& spelling = table.entries[i].spelling;
        take(base, i, spelling.data(), spelling.size());
      }
      continue;
    }
    const char* base = packed.bytes.data();
    probe.bases_[t] = base;
    const char* record = base + packed.begins[t];
    for (std::size_t i = 1; i <= packed.held[t]; ++i) {
      const auto length = static_cast<unsigned char>(record[0]);
      take(base, i, record + 1, length);
      record += 1 + length;
    }
  }
#if defined(RECASE_WIDE_LOOKUP)
  probe.wide_ = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
#endif
  probe.filter_ = filter_.data();
  probe.words_ = words_.data();
  probe.refs_ = refs_.data();
}

template <bool kRespelling>
const char* SpellingIndex::Probe::findKey(const char* token, std::size_t length,
                                          std::uint64_t first, std::uint64_t head) const {
  const std::uint64_t upperFirst = upperWord(first);
  const std::uint64_t last = loadWord(token + length - 8);
  const std::uint64_t hash =
      length > 16 ? hashOfLongKey(token, length) : hashOfWords(head, foldWord(last));
  const std::uint32_t lengthBits = lengthBitsOf(length);
  const std::uint64_t upperLast = upperWord(last);
  const std::uint64_t lastMatch = ~caseBitsOfCapitals(upperLast);
  for (std::size_t at = slotOf(hash);; at = (at + 1) & mask_) {
    const std::uint32_t ref = refs_[at];
    if (ref == 0) return nullptr;
    if (((words_[at] ^ upperFirst) | ((ref & kLengthBits) ^ lengthBits)) != 0) continue;
    const char* spelling = spellingOf(ref);
    const std::uint64_t lastWord = loadWord(spelling + length - 8);
    if (((lastWord ^ upperLast) & lastMatch) != 0) continue;
    if (length > 16) {
      if (sameMiddle(spelling, token, length)) return spelling;
      continue;
    }
    if (kRespelling && ((loadWord(spelling) ^ first) | (lastWord ^ last)) == 0) return nullptr;
    return spelling;
  }
}

#if defined(RECASE_WIDE_LOOKUP)
#define RECASE_AVX512 __attribute__((target("avx512f,avx512dq,avx512bw,avx512vl")))
// GCC 12 warns of the lanes that its own intrinsics leave undefined and then set.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
namespace {

RECASE_AVX512 __m512i splatWords(std::uint64_t word) {
  return _mm512_set1_epi64(static_cast<long long>(word));
}

}  // namespace

// Eight tokens at a time, each step of findShortKey in a lane of its own, with the loads as
// gathers: the slot's word and reference, and the spelling's first word for the lanes whose key
// is found. A lane of a key that does not stand in its first slot, or of a token that is longer
// or lies near the text's end, goes to the others.
RECASE_AVX512 SpellingIndex::Probe::WideAnswers SpellingIndex::Probe::lookUpWide(
    std::size_t size, const std::size_t* starts, const std::uint32_t* lengths,
    const std::uint64_t* words, std::size_t count, std::size_t* places, std::uint64_t* answers,
    std::uint32_t* others) const {
  const __m512i allOnes = splatWords(~std::uint64_t{0});
  const __m512i one = splatWords(1), eight = splatWords(8);
  const __m512i fold = splatWords(foldWord(0));
  const __m512i golden = splatWords(kHeadMultiplier);
  // hashOfWords(head, foldWord(0)) is head xored with this, then mixed by its own shift.
  const __m512i noLast = splatWords(lastMix(foldWord(0)));
  const __m512i high = splatWords(kHighBits);
  const __m512i toA = splatWords(kToSmallA), pastZ = splatWords(kPastSmallZ);
  const __m512i lengthBitMask = splatWords(kLengthBits);
  const __m512i slotMask = splatWords(mask_);
  const __m512i offsetMask = splatWords(kMaxOffset);
  const __m512i tableBit = splatWords(std::uint64_t{1} << 31);
  const __m512i base0 = splatWords(reinterpret_cast<std::uintptr_t>(bases_[0]));
  const __m512i base1 = splatWords(reinterpret_cast<std::uintptr_t>(bases_[1]));
  // A token from this place on has fewer than 8 bytes of the text after its start.
  const __m512i lastFull = splatWords(size >= 8 ? size - 8 : 0);
  const auto anyFull = static_cast<__mmask8>(size >= 8 ? 0xFFu : 0u);
  __m512i numbers = _mm512_setr_epi64(0, 1, 2, 3, 4, 5, 6, 7);
  WideAnswers done;
  for (std::size_t j = 0; j < count; j += 8) {
    const auto lanes = static_cast<__mmask8>(count - j >= 8 ? 0xFFu : (1u << (count - j)) - 1);
    const __m512i from = _mm512_maskz_loadu_epi64(lanes, starts + j);
    const __m512i length =
        _mm512_maskz_cvtepu32_epi64(0xFF, _mm256_maskz_loadu_epi32(lanes, lengths + j));
    const __m512i word = _mm512_maskz_loadu_epi64(lanes, words + j);
    const __mmask8 isShort = _mm512_mask_cmple_epu64_mask(
        _mm512_mask_cmple_epu64_mask(lanes & anyFull, from, lastFull), length, eight);
    // A length of 8 shifts every bit out.
    const __m512i own =
        _mm512_andnot_si512(_mm512_sllv_epi64(allOnes, _mm512_slli_epi64(length, 3)), allOnes);
    const __m512i first = _mm512_and_si512(word, own);
    const __m512i head =
        _mm512_mullo_epi64(_mm512_xor_si512(_mm512_or_si512(first, fold), length), golden);
    __m512i hash = _mm512_xor_si512(head, noLast);
    hash = _mm512_xor_si512(hash, _mm512_srli_epi64(hash, 31));
    const __m512i slot = _mm512_and_si512(_mm512_srli_epi64(hash, 40), slotMask);
    const __m512i slotWord =
        _mm512_mask_i64gather_epi64(_mm512_setzero_si512(), isShort, slot, words_, 8);
    const __m512i ref = _mm512_maskz_cvtepu32_epi64(
        0xFF, _mm512_mask_i64gather_epi32(_mm256_setzero_si256(), isShort, slot, refs_, 4));
    // upperWord of the first word.
    const __m512i lowBits = _mm512_andnot_si512(high, first);
    const __m512i capitals = _mm512_and_si512(
        _mm512_andnot_si512(_mm512_add_epi64(lowBits, pastZ), _mm512_add_epi64(lowBits, toA)),
        _mm512_andnot_si512(first, high));
    const __m512i upper = _mm512_xor_si512(first, _mm512_srli_epi64(capitals, 2));
    const __m512i lengthBits = _mm512_xor_si512(_mm512_sub_epi64(length, one), lengthBitMask);
    const __mmask8 found =
        _mm512_mask_cmpeq_epi64_mask(_mm512_mask_cmpeq_epi64_mask(isShort, slotWord, upper),
                                     _mm512_and_si512(ref, lengthBitMask), lengthBits);
    const __mmask8 freeSlot = _mm512_mask_cmpeq_epi64_mask(isShort, ref, _mm512_setzero_si512());
    const __m512i base =
        _mm512_mask_blend_epi64(_mm512_test_epi64_mask(ref, tableBit), base0, base1);
    const __m512i spelling =
        _mm512_add_epi64(base, _mm512_and_si512(_mm512_srli_epi64(ref, kOffsetShift), offsetMask));
    const __m512i spelled = _mm512_mask_i64gather_epi64(word, found, spelling, nullptr, 1);
    const __m512i answer =
        _mm512_or_si512(_mm512_and_si512(spelled, own), _mm512_andnot_si512(own, word));
    _mm512_storeu_si512(places + done.stored, _mm512_maskz_compress_epi64(found, from));
    _mm512_storeu_si512(answers + done.stored, _mm512_maskz_compress_epi64(found, answer));
    done.stored += static_cast<std::size_t>(std::popcount(static_cast<unsigned>(found)));
    const __mmask8 rest = lanes & ~found & ~freeSlot;
    _mm256_storeu_si256(
        reinterpret_cast<__m256i*>(others + done.others),
        _mm512_maskz_cvtepi64_epi32(0xFF, _mm512_maskz_compress_epi64(rest, numbers)));
    done.others += static_cast<std::size_t>(std::popcount(static_cast<unsigned>(rest)));
    numbers = _mm512_add_epi64(numbers, eight);
  }
  return done;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#else
SpellingIndex::Probe::WideAnswers SpellingIndex::Probe::lookUpWide(
    std::size_t, const std::size_t*, const std::uint32_t*, const std::uint64_t*, std::size_t,
    std::size_t*, std::uint64_t*, std::uint32_t*) const {
  return {};
}
#endif

template <bool kRespelling>
const char* SpellingIndex::Probe::findCopied(const char* token, std::size_t length) const {
  char copy[8] = {};
  std::memcpy(copy, token, length);
  return lookUp<kRespelling>(copy, length, sizeof copy);
}

template const char* SpellingIndex::Probe::findCopied<false>(const char*, std::size_t) const;
template const char* SpellingIndex::Probe::findCopied<true>(const char*, std::size_t) const;
template const char* SpellingIndex::Probe::findKey<false>(const char*, std::size_t, std::uint64_t,
                                                          std::uint64_t) const;
template const char* SpellingIndex::Probe::findKey<true>(const char*, std::size_t, std::uint64_t,
                                                         std::uint64_t) const;

bool SpellingIndex::sameMiddle(const char* spelling, const char* token, std::size_t length) {
  std::uint64_t differ = upperWord(loadWord(spelling + 8)) ^ upperWord(loadWord(token + 8));
  if (length >= 24) differ |= upperWord(loadWord(spelling + 16)) ^ upperWord(loadWord(token + 16));
  return differ == 0;
}

}  // namespace recase
