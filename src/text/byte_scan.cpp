#include "text/byte_scan.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "text/byte_class.h"

// The vector code is built where the processor's widest code may be SSE2 or more (see
// vector_code.cpp); widestVectorCode() then says whether it runs.
#if defined(__x86_64__) && defined(__SSE2__) && !defined(RECASE_NO_VECTOR)
#define RECASE_X86_VECTORS 1
#include <immintrin.h>
#endif

namespace recase {
namespace {

#if defined(RECASE_X86_VECTORS)
// The load must accept unaligned addresses, as callers pass arbitrary text offsets and even chunk
// + 1.
__m128i load16(const char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

__m128i splat(unsigned char byte) { return _mm_set1_epi8(static_cast<char>(byte)); }

// 0xFF in each byte lane whose byte lies in lo..hi (unsigned), 0 elsewhere.
__m128i inRange(__m128i bytes, unsigned char lo, unsigned char hi) {
  // The subtraction wraps, so one unsigned comparison tests both ends. For '0' to '9' the limit is
  // 9: '5' gives 5 and passes, ':' gives 10 and '/' gives 255, and both fail.
  const __m128i offset = _mm_sub_epi8(bytes, splat(lo));
  return _mm_cmpeq_epi8(_mm_min_epu8(offset, splat(static_cast<unsigned char>(hi - lo))), offset);
}

std::uint32_t maskOf(__m128i lanes) { return static_cast<std::uint32_t>(_mm_movemask_epi8(lanes)); }
#endif

}  // namespace

ByteMasks::ByteMasks(std::string_view bytes, bool leadBytes, VectorCode code)
    : count_(std::min(bytes.size(), kMaxBytes)),
      leadBytes_(leadBytes),
      vector_(code != VectorCode::Portable && code <= widestVectorCode()) {
  std::copy_n(bytes.begin(), count_, bytes_.begin());
}

template <bool Ident>
void ByteMasks::classify(const char* text, Window& window) const {
#if defined(RECASE_X86_VECTORS)
  if (vector_) {
    classifySse2<Ident>(text, window);
    return;
  }
#endif
  window = Window{};
  for (std::size_t i = 0; i < kWindow; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (Ident && isIdentByte(byte)) window.ident |= bit;
    if (leadBytes_ && isLeadByte(byte)) window.lead |= bit;
    for (std::size_t b = 0; b < count_; ++b)
      if (bytes_[b] == byte) window.byte[b] |= bit;
  }
}

#if defined(RECASE_X86_VECTORS)
template <bool Ident>
void ByteMasks::classifySse2(const char* text, Window& window) const {
  constexpr std::size_t kChunks = kWindow / 16;
  __m128i chunks[kChunks];
  for (std::size_t k = 0; k < kChunks; ++k) chunks[k] = load16(text + 16 * k);
  // Four 16-bit lane masks joined into one of 64 bits.
  auto joined = [&chunks](auto lanesOf) {
    std::uint64_t mask = 0;
    for (std::size_t k = 0; k < kChunks; ++k)
      mask |= std::uint64_t{maskOf(lanesOf(chunks[k]))} << (16 * k);
    return mask;
  };
  for (std::size_t b = 0; b < count_; ++b) {
    const __m128i byte = splat(bytes_[b]);
    window.byte[b] = joined([byte](__m128i c) { return _mm_cmpeq_epi8(c, byte); });
  }
  if constexpr (Ident) {
    window.ident = joined([](__m128i c) {
      const __m128i letter = inRange(_mm_or_si128(c, splat(0x20)), 'a', 'z');
      return _mm_or_si128(_mm_or_si128(letter, inRange(c, '0', '9')),
                          _mm_cmpeq_epi8(c, splat('_')));
    });
  }
  if (leadBytes_) {
    window.lead = joined(
        [](__m128i c) { return _mm_or_si128(inRange(c, 0x81, 0x9F), inRange(c, 0xE0, 0xFC)); });
  }
}
#endif

// The template's body is in this source file, so both forms are instantiated here for callers
// elsewhere to link with.
template void ByteMasks::classify<true>(const char*, Window&) const;
template void ByteMasks::classify<false>(const char*, Window&) const;

namespace {

#if defined(RECASE_X86_VECTORS)
__attribute__((target("avx2"))) __m256i load32(const char* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

// The lone CRs of text[at..at+63] (text[at + 64] is read too): a CR whose next byte is no LF.
__attribute__((target("avx2"))) std::uint64_t loneCrsAvx2(const char* at) {
  std::uint64_t lone = 0;
  for (std::size_t k = 0; k < 2; ++k) {
    const char* chunk = at + 32 * k;
    const __m256i cr = _mm256_cmpeq_epi8(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(chunk)), _mm256_set1_epi8('\r'));
    // Loading one byte further on puts each byte's successor in its own lane, so "CR and not LF"
    // needs no carry between chunks.
    const __m256i lf = _mm256_cmpeq_epi8(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(chunk + 1)), _mm256_set1_epi8('\n'));
    // The cast to 32 unsigned bits keeps a match in lane 31 from spreading its sign over the upper
    // half.
    lone |=
        std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_andnot_si256(lf, cr)))}
        << (32 * k);
  }
  return lone;
}

// Moves `i` on 64 places at a time while the byte after them lies in the text, to the first
// lone CR (true) or to where fewer than 65 bytes are left (false).
__attribute__((target("avx2"))) bool skipToLoneCrAvx2(const char* bytes, std::size_t size,
                                                      std::size_t& i) {
  for (; i + 65 <= size; i += 64) {
    if (const std::uint64_t lone = loneCrsAvx2(bytes + i); lone != 0) {
      i += static_cast<std::size_t>(std::countr_zero(lone));
      return true;
    }
  }
  return false;
}

// Moves `i` on 64 places at a time while the word's last byte at each lies in the text, to the
// first 64 that hold a place where the word's first and last bytes stand (true) or to where
// fewer are left (false).
__attribute__((target("avx2"))) bool skipToWordAvx2(const char* bytes, std::size_t size,
                                                    std::size_t last, char firstByte, char lastByte,
                                                    std::size_t& i) {
  const __m256i first = _mm256_set1_epi8(firstByte), final = _mm256_set1_epi8(lastByte);
  for (; i + 64 + last <= size; i += 64) {
    const __m256i low = _mm256_and_si256(_mm256_cmpeq_epi8(load32(bytes + i), first),
                                         _mm256_cmpeq_epi8(load32(bytes + i + last), final));
    const __m256i high = _mm256_and_si256(_mm256_cmpeq_epi8(load32(bytes + i + 32), first),
                                          _mm256_cmpeq_epi8(load32(bytes + i + 32 + last), final));
    const __m256i any = _mm256_or_si256(low, high);
    if (!_mm256_testz_si256(any, any)) return true;
  }
  return false;
}

// Gives the same mask as loneCrsAvx2 from four 16-byte chunks, and likewise reads at[64].
std::uint64_t loneCrsSse2(const char* at) {
  std::uint64_t lone = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    const char* chunk = at + 16 * k;
    const __m128i cr = _mm_cmpeq_epi8(load16(chunk), splat('\r'));
    const __m128i lf = _mm_cmpeq_epi8(load16(chunk + 1), splat('\n'));
    lone |= std::uint64_t{maskOf(_mm_andnot_si128(lf, cr))} << (16 * k);
  }
  return lone;
}
#endif

}  // namespace

std::size_t findLoneCr(std::string_view text, std::size_t from) {
  const char* bytes = text.data();
  const std::size_t size = text.size();
  std::size_t i = from;
#if defined(RECASE_X86_VECTORS)
  // Sixty-four places at a time, each with the byte after it, without a branch per chunk.
  if (widestVectorCode() >= VectorCode::Avx2) {
    if (skipToLoneCrAvx2(bytes, size, i)) return i;
  } else {
    for (; i + 65 <= size; i += 64)
      if (const std::uint64_t lone = loneCrsSse2(bytes + i); lone != 0)
        return i + static_cast<std::size_t>(std::countr_zero(lone));
  }
#endif
  for (; i < size; ++i)
    if (bytes[i] == '\r' && (i + 1 == size || bytes[i + 1] != '\n')) return i;
  return std::string_view::npos;
}

std::size_t findWord(std::string_view text, std::size_t from, std::string_view word) {
  const char* bytes = text.data();
  const std::size_t size = text.size();
  std::size_t i = from;
  if (size < word.size() || word.empty()) return std::string_view::npos;
#if defined(RECASE_X86_VECTORS)
  const std::size_t last = word.size() - 1;
  const __m128i first = splat(static_cast<unsigned char>(word[0]));
  const __m128i final = splat(static_cast<unsigned char>(word[last]));
  // Sixteen places from `at` on: the first where the word stands, or npos.
  auto sixteen = [&](std::size_t at) {
    std::uint32_t hits = maskOf(_mm_and_si128(_mm_cmpeq_epi8(load16(bytes + at), first),
                                              _mm_cmpeq_epi8(load16(bytes + at + last), final)));
    for (; hits != 0; hits &= hits - 1) {
      const std::size_t place = at + static_cast<std::size_t>(std::countr_zero(hits));
      if (std::memcmp(bytes + place, word.data(), word.size()) == 0) return place;
    }
    return std::string_view::npos;
  };
  // With AVX2, past the stretches where the two bytes never stand so, 64 places at a time, and
  // the 64 where they do sixteen at a time.
  if (widestVectorCode() >= VectorCode::Avx2) {
    while (skipToWordAvx2(bytes, size, last, word[0], word[last], i)) {
      for (std::size_t k = 0; k < 64; k += 16)
        if (const std::size_t place = sixteen(i + k); place != std::string_view::npos) return place;
      i += 64;
    }
  }
  for (; i + 16 + last <= size; i += 16)
    if (const std::size_t place = sixteen(i); place != std::string_view::npos) return place;
#endif
  for (; i + word.size() <= size; ++i)
    if (bytes[i] == word[0] && std::memcmp(bytes + i, word.data(), word.size()) == 0) return i;
  return std::string_view::npos;
}

std::size_t findEither(std::string_view text, std::size_t from, char a, char b) {
  const char* bytes = text.data();
  const std::size_t size = text.size();
  std::size_t i = from;
#if defined(RECASE_X86_VECTORS)
  const __m128i first = splat(static_cast<unsigned char>(a));
  const __m128i second = splat(static_cast<unsigned char>(b));
  for (; i + 16 <= size; i += 16) {
    const __m128i chunk = load16(bytes + i);
    const std::uint32_t hits =
        maskOf(_mm_or_si128(_mm_cmpeq_epi8(chunk, first), _mm_cmpeq_epi8(chunk, second)));
    if (hits != 0) return i + static_cast<std::size_t>(std::countr_zero(hits));
  }
#endif
  for (; i < size; ++i)
    if (bytes[i] == a || bytes[i] == b) return i;
  return std::string_view::npos;
}

std::size_t firstDifference(const char* a, const char* b, std::size_t at, std::size_t size) {
  using Bytes = unsigned char __attribute__((vector_size(16)));
  while (at + 32 <= size) {  // most text is the same: 32 bytes at a time
    Bytes x0, y0, x1, y1;
    std::memcpy(&x0, a + at, 16);
    std::memcpy(&y0, b + at, 16);
    std::memcpy(&x1, a + at + 16, 16);
    std::memcpy(&y1, b + at + 16, 16);
    const Bytes differ = (x0 ^ y0) | (x1 ^ y1);
    std::uint64_t halves[2];
    std::memcpy(halves, &differ, 16);
    if ((halves[0] | halves[1]) != 0) break;
    at += 32;
  }
  while (at + 8 <= size) {
    std::uint64_t x = 0, y = 0;
    std::memcpy(&x, a + at, 8);
    std::memcpy(&y, b + at, 8);
    if (x != y) break;
    at += 8;
  }
  while (at < size && a[at] == b[at]) ++at;
  return at;
}

std::size_t countByte(std::string_view text, std::size_t from, std::size_t to, char byte) {
  using Bytes = unsigned char __attribute__((vector_size(16)));
  std::size_t count = 0, at = from;
  while (at + 16 <= to) {
    // Sixteen counts of up to 255 each, one a lane, then added up.
    Bytes lanes = {};
    for (int k = 0; k < 255 && at + 16 <= to; ++k, at += 16) {
      Bytes chunk;
      std::memcpy(&chunk, text.data() + at, 16);
      lanes -= reinterpret_cast<Bytes>(chunk == static_cast<unsigned char>(byte));
    }
    for (int k = 0; k < 16; ++k) count += lanes[k];
  }
  for (; at < to; ++at) count += text[at] == byte;
  return count;
}

}  // namespace recase
