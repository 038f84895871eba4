// The places of a mask's set bits, as the conversion lists the tokens of a 64-byte window.
#pragma once

#include <cstddef>
#include <cstdint>

namespace recase {

// For the set bits of `starts`, lowest first, writes base plus each one's place to
// `startsOut`, and for as many set bits of `ends`, again lowest first, base plus each one's
// place plus 1 to `endsOut` (so a token's start and one past its last byte); `ends` has at least
// as many set bits as `starts`. Returns how many. Each array must have room for that count
// rounded up to a multiple of 8, and for 8 at least: the wide form writes whole groups.
inline std::size_t placesOfBits(std::uint64_t starts, std::uint64_t ends, std::size_t base,
                                std::size_t* startsOut, std::size_t* endsOut) {
  std::size_t count = 0;
  for (; starts != 0; starts &= starts - 1, ends &= ends - 1) {
    startsOut[count] = base + static_cast<std::size_t>(__builtin_ctzll(starts));
    endsOut[count] = base + static_cast<std::size_t>(__builtin_ctzll(ends)) + 1;
    ++count;
  }
  return count;
}

// A form of placesOfBits without a loop over the bits (AVX-512 with its byte compress), where
// this build holds it and this processor runs it, chosen when the program runs; else nullptr.
using PlacesOfBits = std::size_t (*)(std::uint64_t starts, std::uint64_t ends, std::size_t base,
                                     std::size_t* startsOut, std::size_t* endsOut);
PlacesOfBits widePlacesOfBits();

}  // namespace recase
