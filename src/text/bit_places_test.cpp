#include "text/bit_places.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace recase {
namespace {

// The places as the bits give them, one at a time.
std::vector<std::size_t> placesOf(std::uint64_t bits, std::size_t base, std::size_t plus) {
  std::vector<std::size_t> places;
  for (std::size_t k = 0; k < 64; ++k)
    if ((bits >> k & 1) != 0) places.push_back(base + k + plus);
  return places;
}

// Both forms give every start and, by rank, every end, whatever number of bits a mask has (up
// to all 64, past the 32 tokens a window can hold) and wherever they lie; the wide form is
// tested where this processor runs it.
TEST(BitPlacesTest, ListsTheSetBitsInOrderInBothForms) {
  std::mt19937_64 random(7);
  std::vector<std::uint64_t> masks = {0,
                                      1,
                                      std::uint64_t{1} << 63,
                                      ~std::uint64_t{0},
                                      0x5555555555555555ull,
                                      0xAAAAAAAAAAAAAAAAull};
  for (int i = 0; i < 2000; ++i) {
    // Sparse, dense and half-full masks.
    const std::uint64_t a = random(), b = random(), c = random();
    masks.push_back(i % 3 == 0 ? a & b & c : i % 3 == 1 ? a | b : a);
  }
  const PlacesOfBits widePlaces = widePlacesOfBits();
  for (const bool wide : {false, true}) {
    if (wide && widePlaces == nullptr) break;
    for (const std::uint64_t starts : masks) {
      // An end mask with as many bits or more: each start's own end, or a shifted copy.
      const std::uint64_t ends = starts | (starts << 1);
      const std::size_t base = 64 * (starts % 1000);
      std::array<std::size_t, 72> startsOut{}, endsOut{};
      const std::size_t count =
          wide ? widePlaces(starts, ends, base, startsOut.data(), endsOut.data())
               : placesOfBits(starts, ends, base, startsOut.data(), endsOut.data());
      const std::vector<std::size_t> wantStarts = placesOf(starts, base, 0);
      std::vector<std::size_t> wantEnds = placesOf(ends, base, 1);
      wantEnds.resize(wantStarts.size());
      ASSERT_EQ(count, wantStarts.size()) << wide << ' ' << starts;
      EXPECT_EQ(std::vector<std::size_t>(startsOut.begin(), startsOut.begin() + count), wantStarts)
          << wide << ' ' << starts;
      EXPECT_EQ(std::vector<std::size_t>(endsOut.begin(), endsOut.begin() + count), wantEnds)
          << wide << ' ' << starts;
    }
  }
}

}  // namespace
}  // namespace recase
