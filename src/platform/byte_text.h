// A byte string of limited length kept in place, as the program's records hold their texts.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace recase {

// Holds up to Capacity bytes in place; storing a longer string keeps its first Capacity bytes.
// Bytes past the length are stale, so compare through view() or ==.
template <std::size_t Capacity>
class ByteText {
 public:
  ByteText() = default;
  explicit ByteText(std::string_view bytes) { assign(bytes); }

  void assign(std::string_view bytes) {
    length_ = static_cast<std::uint8_t>(std::min(bytes.size(), Capacity));
    std::copy_n(bytes.data(), length_, bytes_.begin());
  }
  std::string_view view() const { return {bytes_.data(), length_}; }
  std::size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }
  const char* data() const { return bytes_.data(); }

  friend bool operator==(const ByteText& a, const ByteText& b) { return a.view() == b.view(); }

 private:
  std::uint8_t length_ = 0;
  std::array<char, Capacity> bytes_{};
  static_assert(Capacity <= 255, "the length is one byte");
};

// The text of a line of a control file: its first 255 bytes.
using LineText = ByteText<255>;

}  // namespace recase
