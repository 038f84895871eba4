// The places of a mask's set bits, as the conversion lists the tokens of a 64-byte window.
#pragma once

#include <cstddef>
#include <cstdint>

namespace recase {

// For the set bits of `starts`, lowest first, writes base plus each one's place to
// `startsOut`, and for as many set bits of `ends`, again lowest first, base plus each one's
// place plus 1 to `endsOut` (so a token's start and one past its last byte); `ends` has at least
// as many set bits as `starts`. Returns how many. Each array must have room for that count
// rounded up to a multiple of 8, and for 8 at least: placesOfBitsWide writes whole groups.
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

// Whether this build holds placesOfBitsWide and this processor runs it (AVX-512 with its byte
// compress), chosen when the program runs.
bool runsPlacesOfBitsWide();

// As placesOfBits, without a loop over the bits, where runsPlacesOfBitsWide() is true; else it
// is placesOfBits.
std::size_t placesOfBitsWide(std::uint64_t starts, std::uint64_t ends, std::size_t base,
                             std::size_t* startsOut, std::size_t* endsOut);

}  // namespace recase
