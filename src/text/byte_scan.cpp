#include "text/byte_scan.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "text/byte_class.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace recase {
namespace {

#if defined(__SSE2__)
__m128i load16(const char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

__m128i splat(unsigned char byte) { return _mm_set1_epi8(static_cast<char>(byte)); }

// 0xFF in each byte lane whose byte lies in lo..hi (unsigned), 0 elsewhere.
__m128i inRange(__m128i bytes, unsigned char lo, unsigned char hi) {
  const __m128i offset = _mm_sub_epi8(bytes, splat(lo));
  return _mm_cmpeq_epi8(_mm_min_epu8(offset, splat(static_cast<unsigned char>(hi - lo))), offset);
}

std::uint32_t maskOf(__m128i lanes) {
  return static_cast<std::uint32_t>(_mm_movemask_epi8(lanes));
}
#endif

}  // namespace

CodeBytes::CodeBytes(std::string_view stopBytes, bool leadBytes) : leadBytes_(leadBytes) {
  for (const char c : stopBytes) {
    const auto byte = static_cast<unsigned char>(c);
    const auto held = stops_.begin() + static_cast<std::ptrdiff_t>(stopCount_);
    if (std::find(stops_.begin(), held, byte) == held && stopCount_ < kMaxStopBytes)
      stops_[stopCount_++] = byte;
  }
}

void CodeBytes::classify(const char* text, std::uint64_t& ident, std::uint64_t& stops) const {
  ident = 0;
  stops = 0;
#if defined(__SSE2__)
  constexpr std::size_t kChunks = kWindow / 16;
  __m128i chunks[kChunks];
  __m128i stopLanes[kChunks];
  for (std::size_t k = 0; k < kChunks; ++k) {
    chunks[k] = load16(text + 16 * k);
    stopLanes[k] = _mm_setzero_si128();
  }
  for (std::size_t s = 0; s < stopCount_; ++s) {
    const __m128i stop = splat(stops_[s]);
    for (std::size_t k = 0; k < kChunks; ++k)
      stopLanes[k] = _mm_or_si128(stopLanes[k], _mm_cmpeq_epi8(chunks[k], stop));
  }
  for (std::size_t k = 0; k < kChunks; ++k) {
    const __m128i bytes = chunks[k];
    const __m128i letter = inRange(_mm_or_si128(bytes, splat(0x20)), 'a', 'z');
    const __m128i identLanes = _mm_or_si128(_mm_or_si128(letter, inRange(bytes, '0', '9')),
                                            _mm_cmpeq_epi8(bytes, splat('_')));
    if (leadBytes_)
      stopLanes[k] = _mm_or_si128(stopLanes[k], _mm_or_si128(inRange(bytes, 0x81, 0x9F),
                                                             inRange(bytes, 0xE0, 0xFC)));
    ident |= std::uint64_t{maskOf(identLanes)} << (16 * k);
    stops |= std::uint64_t{maskOf(stopLanes[k])} << (16 * k);
  }
#else
  for (std::size_t i = 0; i < kWindow; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (identClass(byte) == 0) ident |= std::uint64_t{1} << i;
    const auto held = stops_.begin() + static_cast<std::ptrdiff_t>(stopCount_);
    if (std::find(stops_.begin(), held, byte) != held || (leadBytes_ && isLeadByte(byte)))
      stops |= std::uint64_t{1} << i;
  }
#endif
}

std::uint64_t CodeBytes::stopsOf(const char* text) const {
  std::uint64_t stops = 0;
#if defined(__SSE2__)
  constexpr std::size_t kChunks = kWindow / 16;
  __m128i chunks[kChunks];
  __m128i stopLanes[kChunks];
  for (std::size_t k = 0; k < kChunks; ++k) {
    chunks[k] = load16(text + 16 * k);
    stopLanes[k] = _mm_setzero_si128();
  }
  for (std::size_t s = 0; s < stopCount_; ++s) {
    const __m128i stop = splat(stops_[s]);
    for (std::size_t k = 0; k < kChunks; ++k)
      stopLanes[k] = _mm_or_si128(stopLanes[k], _mm_cmpeq_epi8(chunks[k], stop));
  }
  for (std::size_t k = 0; k < kChunks; ++k) {
    if (leadBytes_)
      stopLanes[k] = _mm_or_si128(stopLanes[k], _mm_or_si128(inRange(chunks[k], 0x81, 0x9F),
                                                             inRange(chunks[k], 0xE0, 0xFC)));
    stops |= std::uint64_t{maskOf(stopLanes[k])} << (16 * k);
  }
#else
  std::uint64_t ident = 0;
  classify(text, ident, stops);
#endif
  return stops;
}

std::size_t findLoneCr(std::string_view text, std::size_t from) {
  const char* bytes = text.data();
  const std::size_t size = text.size();
  std::size_t i = from;
#if defined(__SSE2__)
  // Sixteen places at a time, each with the byte after it.
  for (; i + 17 <= size; i += 16) {
    const std::uint32_t cr = maskOf(_mm_cmpeq_epi8(load16(bytes + i), splat('\r')));
    if (cr == 0) continue;
    const std::uint32_t lfAfter = maskOf(_mm_cmpeq_epi8(load16(bytes + i + 1), splat('\n')));
    const std::uint32_t lone = cr & ~lfAfter;
    if (lone != 0) return i + static_cast<std::size_t>(std::countr_zero(lone));
  }
#endif
  for (; i < size; ++i)
    if (bytes[i] == '\r' && (i + 1 == size || bytes[i + 1] != '\n')) return i;
  return std::string_view::npos;
}

std::size_t findEither(std::string_view text, std::size_t from, char a, char b) {
  const char* bytes = text.data();
  const std::size_t size = text.size();
  std::size_t i = from;
#if defined(__SSE2__)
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

}  // namespace recase
