// Random numbers and texts for the tests that hold a conversion against its reference on many
// random inputs; one seed gives the same cases every time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace recase::testing_support {

class RandomText {
 public:
  explicit RandomText(std::uint32_t seed) : random_(seed) {}

  // A number from 0 to n.
  std::size_t pick(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n)(random_);
  }
  // Up to `maxLength` bytes, each one of `bytes` (not empty).
  std::string text(std::string_view bytes, std::size_t maxLength) {
    std::string s(pick(maxLength), ' ');
    for (char& c : s) c = bytes[pick(bytes.size() - 1)];
    return s;
  }

 private:
  std::mt19937 random_;
};

}  // namespace recase::testing_support
