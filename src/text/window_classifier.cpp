#include "text/window_classifier.h"

#include <algorithm>
#include <utility>

#include "text/byte_class.h"

// The vector code is left out of a build with RECASE_NO_VECTOR, and where the compiler has no
// x86 vector instructions; the portable loop then does all.
#if defined(__x86_64__) && defined(__SSE2__) && !defined(RECASE_NO_VECTOR)
#define RECASE_X86_VECTORS 1
#include <immintrin.h>
#endif

namespace recase {
namespace {

using Table = WindowClassifier::Table;
using Masks = WindowClassifier::Masks;
constexpr std::size_t kWindow = WindowClassifier::kWindow;

// A byte at a time: the reference the vector code is tested against, and the code of targets
// without it.
std::uint64_t findPortable(const Table& table, const char* text, std::size_t group) {
  std::uint64_t found = 0;
  for (std::size_t i = 0; i < kWindow; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const auto next = static_cast<unsigned char>(text[i + 1]);
    for (std::size_t p = table.begin[group]; p < table.begin[group + 1]; ++p)
      if (byte == table.first[p] && (!table.hasSecond[p] || next == table.second[p]))
        found |= std::uint64_t{1} << i;
  }
  return found;
}

void classifyPortable(const Table& table, const char* text, std::size_t count, Masks* out) {
  for (std::size_t w = 0; w < count; ++w, text += kWindow) {
    Masks& masks = out[w];
    masks = Masks{};
    for (std::size_t i = 0; i < kWindow; ++i) {
      const auto byte = static_cast<unsigned char>(text[i]);
      if (isIdentByte(byte)) masks.ident |= std::uint64_t{1} << i;
      if (table.leadBytes && isLeadByte(byte)) masks.lead |= std::uint64_t{1} << i;
    }
    masks.found = findPortable(table, text, 0);
    if (table.alsoGroup != 0) masks.also = findPortable(table, text, table.alsoGroup);
  }
}

#if defined(RECASE_X86_VECTORS)
// SSE2, sixteen bytes at a time; every x86-64 processor has it.
__m128i load16(const char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }
__m128i splat16(unsigned char byte) { return _mm_set1_epi8(static_cast<char>(byte)); }
// 0xFF in each lane whose byte lies in lo..hi (unsigned), 0 elsewhere.
__m128i inRange16(__m128i bytes, unsigned char lo, unsigned char hi) {
  const __m128i offset = _mm_sub_epi8(bytes, splat16(lo));
  return _mm_cmpeq_epi8(_mm_min_epu8(offset, splat16(static_cast<unsigned char>(hi - lo))), offset);
}
std::uint64_t mask16(__m128i lanes, std::size_t chunk) {
  return std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(lanes))} << (16 * chunk);
}
__m128i patterns16(const Table& table, std::size_t group, __m128i here, __m128i next) {
  __m128i found = _mm_setzero_si128();
  for (std::size_t p = table.begin[group]; p < table.begin[group + 1]; ++p) {
    __m128i at = _mm_cmpeq_epi8(here, splat16(table.first[p]));
    if (table.hasSecond[p]) at = _mm_and_si128(at, _mm_cmpeq_epi8(next, splat16(table.second[p])));
    found = _mm_or_si128(found, at);
  }
  return found;
}

std::uint64_t findSse2(const Table& table, const char* text, std::size_t group) {
  std::uint64_t found = 0;
  for (std::size_t k = 0; k < kWindow / 16; ++k)
    found |= mask16(patterns16(table, group, load16(text + 16 * k), load16(text + 16 * k + 1)), k);
  return found;
}

void classifySse2(const Table& table, const char* text, std::size_t count, Masks* out) {
  for (std::size_t w = 0; w < count; ++w, text += kWindow) {
    Masks& masks = out[w];
    masks = Masks{};
    for (std::size_t k = 0; k < kWindow / 16; ++k) {
      const __m128i here = load16(text + 16 * k);
      const __m128i letter = inRange16(_mm_or_si128(here, splat16(0x20)), 'a', 'z');
      const __m128i ident = _mm_or_si128(_mm_or_si128(letter, inRange16(here, '0', '9')),
                                         _mm_cmpeq_epi8(here, splat16('_')));
      masks.ident |= mask16(ident, k);
      const __m128i next = load16(text + 16 * k + 1);
      masks.found |= mask16(patterns16(table, 0, here, next), k);
      if (table.alsoGroup != 0)
        masks.also |= mask16(patterns16(table, table.alsoGroup, here, next), k);
      if (table.leadBytes)
        masks.lead |=
            mask16(_mm_or_si128(inRange16(here, 0x81, 0x9F), inRange16(here, 0xE0, 0xFC)), k);
    }
  }
}

// AVX2, thirty-two bytes at a time, compiled for processors that have it and chosen at run time.
#define RECASE_AVX2 __attribute__((target("avx2")))
RECASE_AVX2 __m256i load32(const char* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}
RECASE_AVX2 __m256i splat32(unsigned char byte) {
  return _mm256_set1_epi8(static_cast<char>(byte));
}
RECASE_AVX2 std::uint64_t mask32(__m256i lanes, std::size_t half) {
  return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(lanes))} << (32 * half);
}
RECASE_AVX2 __m256i patterns32(const Table& table, std::size_t group, __m256i here, __m256i next) {
  __m256i found = _mm256_setzero_si256();
  for (std::size_t p = table.begin[group]; p < table.begin[group + 1]; ++p) {
    __m256i at = _mm256_cmpeq_epi8(here, splat32(table.first[p]));
    if (table.hasSecond[p])
      at = _mm256_and_si256(at, _mm256_cmpeq_epi8(next, splat32(table.second[p])));
    found = _mm256_or_si256(found, at);
  }
  return found;
}

// Where one pattern begins: its first byte here and its second next, or any byte next
// (`anySecond` all ones) for a pattern of one byte.
RECASE_AVX2 __m256i onePattern32(__m256i here, __m256i next, __m256i first, __m256i second,
                                 __m256i anySecond) {
  return _mm256_and_si256(_mm256_cmpeq_epi8(here, first),
                          _mm256_or_si256(_mm256_cmpeq_epi8(next, second), anySecond));
}

RECASE_AVX2 std::uint64_t findAvx2(const Table& table, const char* text, std::size_t group) {
  const std::size_t p = table.begin[group];
  if (table.begin[group + 1] - p == 1) {  // mostly: one end marker's first two bytes
    const __m256i first = splat32(table.first[p]), second = splat32(table.second[p]);
    const __m256i anySecond = splat32(table.anySecond[p]);
    return mask32(onePattern32(load32(text), load32(text + 1), first, second, anySecond), 0) |
           mask32(onePattern32(load32(text + 32), load32(text + 33), first, second, anySecond), 1);
  }
  return mask32(patterns32(table, group, load32(text), load32(text + 1)), 0) |
         mask32(patterns32(table, group, load32(text + 32), load32(text + 33)), 1);
}

// A byte's classes and its place in the patterns, by two byte shuffles each: one on the high
// halves of the bytes, one on the low halves, whose results are anded (see Table).
RECASE_AVX2 __m256i table32(const std::array<unsigned char, 16>& nibbles) {
  return _mm256_broadcastsi128_si256(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(nibbles.data())));
}
RECASE_AVX2 __m256i lookUp32(__m256i high, __m256i low, __m256i highTable, __m256i lowTable) {
  return _mm256_and_si256(_mm256_shuffle_epi8(highTable, high), _mm256_shuffle_epi8(lowTable, low));
}
// The top bit of each lane set where the lane is not zero: a saturating add.
RECASE_AVX2 __m256i nonZero32(__m256i lanes) { return _mm256_adds_epu8(lanes, splat32(0x7F)); }
// The bits set where no bit of `bits` is set in the lane.
RECASE_AVX2 std::uint32_t noneOf32(__m256i lanes, __m256i bits) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(
      _mm256_cmpeq_epi8(_mm256_and_si256(lanes, bits), _mm256_setzero_si256())));
}

// Made for each case of lead bytes sought or not, of patterns past the eighth or none, and of a
// group classified too or none, so that the loop holds only the work of its case.
template <bool kLeadBytes, bool kMorePatterns, bool kAlso>
RECASE_AVX2 void classifyAvx2(const Table& table, const char* text, std::size_t count, Masks* out) {
  const __m256i classHigh = table32(table.classHigh), classLow = table32(table.classLow);
  const __m256i firstHigh = table32(table.firstHigh), firstLow = table32(table.firstLow);
  const __m256i secondHigh = table32(table.secondHigh), secondLow = table32(table.secondLow);
  const __m256i nibble = splat32(0x0F);
  const __m256i identBits = splat32(0x0F), leadBits = splat32(0xF0);
  const __m256i foundBits = splat32(static_cast<unsigned char>(~table.alsoBits));
  const __m256i alsoBits = splat32(table.alsoBits);
  // Patterns past the eighth, compared one by one.
  const std::size_t patterns = table.begin[1];
  for (std::size_t w = 0; w < count; ++w, text += kWindow) {
    std::uint64_t ident = 0, notLead = 0, found = 0, also = 0;
    for (std::size_t k = 0; k < 2; ++k) {
      const __m256i here = load32(text + 32 * k);
      const __m256i next = load32(text + 32 * k + 1);
      const __m256i hereHigh = _mm256_and_si256(_mm256_srli_epi16(here, 4), nibble);
      const __m256i hereLow = _mm256_and_si256(here, nibble);
      const __m256i nextHigh = _mm256_and_si256(_mm256_srli_epi16(next, 4), nibble);
      const __m256i nextLow = _mm256_and_si256(next, nibble);
      const __m256i classes = lookUp32(hereHigh, hereLow, classHigh, classLow);
      // Without lead bytes the classes hold identifier bits alone.
      ident |= mask32(nonZero32(kLeadBytes ? _mm256_and_si256(classes, identBits) : classes), k);
      if (kLeadBytes) notLead |= std::uint64_t{noneOf32(classes, leadBits)} << (32 * k);
      __m256i at = _mm256_and_si256(lookUp32(hereHigh, hereLow, firstHigh, firstLow),
                                    lookUp32(nextHigh, nextLow, secondHigh, secondLow));
      if (kMorePatterns) {
        for (std::size_t p = 8; p < patterns; ++p) {
          __m256i match = _mm256_cmpeq_epi8(here, splat32(table.first[p]));
          if (table.hasSecond[p])
            match = _mm256_and_si256(match, _mm256_cmpeq_epi8(next, splat32(table.second[p])));
          at = _mm256_or_si256(at, match);
        }
      }
      if (kAlso) {
        also |= mask32(nonZero32(_mm256_and_si256(at, alsoBits)), k);
        at = _mm256_and_si256(at, foundBits);
      }
      found |= mask32(nonZero32(at), k);
    }
    out[w].ident = ident;
    out[w].lead = kLeadBytes ? ~notLead : 0;
    out[w].found = found;
    out[w].also = also;
  }
}

// AVX-512, a whole window at a time, for processors that have its byte instructions: the
// masks come from the compares themselves.
#define RECASE_AVX512 __attribute__((target("avx512f,avx512bw")))
RECASE_AVX512 __m512i load64(const char* at) { return _mm512_loadu_si512(at); }
RECASE_AVX512 __m512i splat64(unsigned char byte) {
  return _mm512_set1_epi8(static_cast<char>(byte));
}
RECASE_AVX512 std::uint64_t patterns64(const Table& table, std::size_t group, __m512i here,
                                       __m512i next) {
  std::uint64_t found = 0;
  for (std::size_t p = table.begin[group]; p < table.begin[group + 1]; ++p) {
    std::uint64_t at = _mm512_cmpeq_epi8_mask(here, splat64(table.first[p]));
    if (table.hasSecond[p]) at &= _mm512_cmpeq_epi8_mask(next, splat64(table.second[p]));
    found |= at;
  }
  return found;
}

RECASE_AVX512 std::uint64_t findAvx512(const Table& table, const char* text, std::size_t group) {
  return patterns64(table, group, load64(text), load64(text + 1));
}

// The nibble tables in every lane (the masked form: GCC 12 warns of the plain one's undefined
// lanes).
RECASE_AVX512 __m512i table64(const std::array<unsigned char, 16>& nibbles) {
  return _mm512_maskz_broadcast_i32x4(
      0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i*>(nibbles.data())));
}
RECASE_AVX512 __m512i lookUp64(__m512i high, __m512i low, __m512i highTable, __m512i lowTable) {
  return _mm512_and_si512(_mm512_shuffle_epi8(highTable, high), _mm512_shuffle_epi8(lowTable, low));
}

// As classifyAvx2, made for each case.
template <bool kLeadBytes, bool kMorePatterns, bool kAlso>
RECASE_AVX512 void classifyAvx512(const Table& table, const char* text, std::size_t count,
                                  Masks* out) {
  const __m512i classHigh = table64(table.classHigh), classLow = table64(table.classLow);
  const __m512i firstHigh = table64(table.firstHigh), firstLow = table64(table.firstLow);
  const __m512i secondHigh = table64(table.secondHigh), secondLow = table64(table.secondLow);
  const __m512i nibble = splat64(0x0F);
  const __m512i identBits = splat64(0x0F), leadBits = splat64(0xF0);
  const __m512i foundBits = splat64(static_cast<unsigned char>(~table.alsoBits));
  const __m512i alsoBits = splat64(table.alsoBits);
  const std::size_t patterns = table.begin[1];
  for (std::size_t w = 0; w < count; ++w, text += kWindow) {
    const __m512i here = load64(text);
    const __m512i next = load64(text + 1);
    const __m512i hereHigh = _mm512_and_si512(_mm512_srli_epi16(here, 4), nibble);
    const __m512i hereLow = _mm512_and_si512(here, nibble);
    const __m512i nextHigh = _mm512_and_si512(_mm512_srli_epi16(next, 4), nibble);
    const __m512i nextLow = _mm512_and_si512(next, nibble);
    const __m512i classes = lookUp64(hereHigh, hereLow, classHigh, classLow);
    // Without lead bytes the classes hold identifier bits alone.
    out[w].ident = kLeadBytes ? _mm512_test_epi8_mask(classes, identBits)
                              : _mm512_test_epi8_mask(classes, classes);
    out[w].lead = kLeadBytes ? _mm512_test_epi8_mask(classes, leadBits) : 0;
    const __m512i at = _mm512_and_si512(lookUp64(hereHigh, hereLow, firstHigh, firstLow),
                                        lookUp64(nextHigh, nextLow, secondHigh, secondLow));
    std::uint64_t found =
        kAlso ? _mm512_test_epi8_mask(at, foundBits) : _mm512_test_epi8_mask(at, at);
    if (kMorePatterns) {
      for (std::size_t p = 8; p < patterns; ++p) {
        std::uint64_t match = _mm512_cmpeq_epi8_mask(here, splat64(table.first[p]));
        if (table.hasSecond[p]) match &= _mm512_cmpeq_epi8_mask(next, splat64(table.second[p]));
        found |= match;
      }
    }
    out[w].found = found;
    out[w].also = kAlso ? _mm512_test_epi8_mask(at, alsoBits) : 0;
  }
}
#endif

}  // namespace

WindowClassifier::WindowClassifier(std::span<const Group> groups, bool leadBytes, VectorCode code,
                                   std::size_t alsoGroup) {
  table_.leadBytes = leadBytes;
  std::size_t n = 0;
  for (const Group& group : groups) {
    table_.begin.push_back(n);
    for (const Pattern& pattern : group) {
      if (n == kMaxPatterns) break;
      table_.first[n] = pattern.first;
      table_.second[n] = pattern.second;
      table_.hasSecond[n] = pattern.hasSecond;
      table_.anySecond[n] = pattern.hasSecond ? 0 : 0xFF;
      ++n;
    }
  }
  table_.begin.push_back(n);
  if (groups.empty()) table_.begin.push_back(n);  // group 0 is always there, maybe empty
  // The nibble tables: a class or pattern byte is the pair of its halves.
  auto setClass = [this](unsigned char bit, unsigned highFrom, unsigned highTo, unsigned lowFrom,
                         unsigned lowTo, unsigned highStep = 1) {
    for (unsigned h = highFrom; h <= highTo; h += highStep) table_.classHigh[h] |= bit;
    for (unsigned l = lowFrom; l <= lowTo; ++l) table_.classLow[l] |= bit;
  };
  setClass(0x01, 3, 3, 0, 9);      // 0-9
  setClass(0x02, 4, 6, 1, 15, 2);  // A-O, a-o
  setClass(0x04, 5, 7, 0, 10, 2);  // P-Z, p-z
  setClass(0x08, 5, 5, 15, 15);    // _
  if (leadBytes) {
    setClass(0x10, 8, 8, 1, 15);    // 0x81-0x8F
    setClass(0x20, 9, 9, 0, 15);    // 0x90-0x9F
    setClass(0x40, 14, 14, 0, 15);  // 0xE0-0xEF
    setClass(0x80, 15, 15, 0, 12);  // 0xF0-0xFC
  }
  auto setPattern = [this](std::size_t p, unsigned char bit) {
    table_.firstHigh[table_.first[p] >> 4] |= bit;
    table_.firstLow[table_.first[p] & 15] |= bit;
    for (std::size_t h = 0; h < 16; ++h) {
      if (table_.hasSecond[p] && h != table_.second[p] >> 4u) continue;
      table_.secondHigh[h] |= bit;
    }
    for (std::size_t l = 0; l < 16; ++l) {
      if (table_.hasSecond[p] && l != (table_.second[p] & 15u)) continue;
      table_.secondLow[l] |= bit;
    }
  };
  std::size_t bits = std::min<std::size_t>(8, table_.begin[1]);
  for (std::size_t p = 0; p < bits; ++p) setPattern(p, static_cast<unsigned char>(1u << p));
  // The group classified too, in the bits left, if it fits them: a pattern of one byte takes
  // the bit of one before it with the same high half (any second byte after either).
  if (alsoGroup != 0 && alsoGroup + 1 < table_.begin.size() && table_.begin[1] < 8) {
    std::array<unsigned char, 16> bitOfHigh{};
    std::vector<std::pair<std::size_t, unsigned char>> taken;
    bool fits = true;
    for (std::size_t p = table_.begin[alsoGroup]; p < table_.begin[alsoGroup + 1]; ++p) {
      unsigned char bit = table_.hasSecond[p] ? 0 : bitOfHigh[table_.first[p] >> 4];
      if (bit == 0) {
        if (bits == 8) {
          fits = false;
          break;
        }
        bit = static_cast<unsigned char>(1u << bits++);
        if (!table_.hasSecond[p]) bitOfHigh[table_.first[p] >> 4] = bit;
      }
      taken.emplace_back(p, bit);
    }
    if (fits) {
      table_.alsoGroup = alsoGroup;
      for (const auto& [p, bit] : taken) {
        setPattern(p, bit);
        table_.alsoBits |= bit;
      }
    }
  }
  // A code that this build lacks or this processor cannot run falls back to the portable loop.
  if (code > widestVectorCode()) code = VectorCode::Portable;
  classify_ = classifyPortable;
  find_ = findPortable;
#if defined(RECASE_X86_VECTORS)
  if (code == VectorCode::Sse2) {
    classify_ = classifySse2;
    find_ = findSse2;
  } else if (code == VectorCode::Avx2) {
    const bool more = table_.begin[1] > 8;
    if (table_.alsoGroup != 0) {  // group 0 then has fewer than eight patterns
      classify_ =
          table_.leadBytes ? classifyAvx2<true, false, true> : classifyAvx2<false, false, true>;
    } else if (table_.leadBytes) {
      classify_ = more ? classifyAvx2<true, true, false> : classifyAvx2<true, false, false>;
    } else {
      classify_ = more ? classifyAvx2<false, true, false> : classifyAvx2<false, false, false>;
    }
    find_ = findAvx2;
  } else if (code == VectorCode::Avx512) {
    const bool more = table_.begin[1] > 8;
    if (table_.alsoGroup != 0) {
      classify_ =
          table_.leadBytes ? classifyAvx512<true, false, true> : classifyAvx512<false, false, true>;
    } else if (table_.leadBytes) {
      classify_ = more ? classifyAvx512<true, true, false> : classifyAvx512<true, false, false>;
    } else {
      classify_ = more ? classifyAvx512<false, true, false> : classifyAvx512<false, false, false>;
    }
    find_ = findAvx512;
  }
#endif
}

}  // namespace recase
