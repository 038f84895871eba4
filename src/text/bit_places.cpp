#include "text/bit_places.h"

#include <bit>

// As in the window classifier, the vector code is left out of a build with RECASE_NO_VECTOR.
#if defined(__x86_64__) && !defined(RECASE_NO_VECTOR)
#include <immintrin.h>
#define RECASE_WIDE_PLACES 1
#endif

namespace recase {

#if defined(RECASE_WIDE_PLACES)
namespace {

// The places 0 to 63 in the bytes of a vector, and 1 to 64.
alignas(64) constexpr unsigned char kPlaces[2][64] = {
    {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
     22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
     44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63},
    {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
     23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44,
     45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64}};

#define RECASE_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi2")))

// The low lane of a vector. (The shuffle, and the masked widening below, stand where the plain
// forms would leave a lane undefined, of which GCC 12 warns.)
RECASE_AVX512 __m128i lowLane(__m512i bytes) {
  using Words = long long __attribute__((vector_size(64)));
  return reinterpret_cast<__m128i>(__builtin_shufflevector(reinterpret_cast<Words>(bytes),
                                                           reinterpret_cast<Words>(bytes), 0, 1));
}

// The low eight bytes, each widened to a word and added to base.
RECASE_AVX512 __m512i widened(__m128i bytes, __m512i base) {
  return _mm512_add_epi64(base, _mm512_maskz_cvtepu8_epi64(0xFF, bytes));
}

RECASE_AVX512 __m128i eightAt(const unsigned char* bytes) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes));
}

// The compress instruction packs the places of the set bits into the low bytes of a vector, in
// their order; the first eight are widened and stored at once, and a window with more tokens
// (rare in real text) takes its further groups from the packed bytes stored aside.
RECASE_AVX512 std::size_t placesAvx512(std::uint64_t starts, std::uint64_t ends, std::size_t base,
                                       std::size_t* startsOut, std::size_t* endsOut) {
  const auto count = static_cast<std::size_t>(std::popcount(starts));
  const __m512i packedStarts = _mm512_maskz_compress_epi8(starts, _mm512_load_si512(kPlaces[0]));
  const __m512i packedEnds = _mm512_maskz_compress_epi8(ends, _mm512_load_si512(kPlaces[1]));
  const __m512i wideBase = _mm512_set1_epi64(static_cast<long long>(base));
  _mm512_storeu_si512(startsOut, widened(lowLane(packedStarts), wideBase));
  _mm512_storeu_si512(endsOut, widened(lowLane(packedEnds), wideBase));
  if (count > 8) {
    alignas(64) unsigned char startPlaces[64];
    alignas(64) unsigned char endPlaces[64];
    _mm512_store_si512(startPlaces, packedStarts);
    _mm512_store_si512(endPlaces, packedEnds);
    for (std::size_t from = 8; from < count; from += 8) {
      _mm512_storeu_si512(startsOut + from, widened(eightAt(startPlaces + from), wideBase));
      _mm512_storeu_si512(endsOut + from, widened(eightAt(endPlaces + from), wideBase));
    }
  }
  return count;
}

}  // namespace
#endif

PlacesOfBits widePlacesOfBits() {
#if defined(RECASE_WIDE_PLACES)
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vbmi2"))
    return placesAvx512;
#endif
  return nullptr;
}

}  // namespace recase
