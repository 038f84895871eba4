// Scans of a text many bytes at a time: the bytes the scan of code text stops at, and line ends.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace recase {

// Classifies 64 bytes at once into bit masks (bit i for byte i): identifier bytes, and stop
// bytes where something else may begin (given bytes, and in Shift-JIS mode the lead bytes).
class CodeBytes {
 public:
  static constexpr std::size_t kWindow = 64;
  static constexpr std::size_t kMaxStopBytes = 16;

  // `stopBytes`: the bytes to stop at; beyond kMaxStopBytes distinct ones they are ignored (the
  // caller keeps fewer). `leadBytes`: the Shift-JIS lead bytes stop too.
  CodeBytes(std::string_view stopBytes, bool leadBytes);

  // Sets bit i of `ident` when text[i] is an identifier byte and of `stops` when it is a stop
  // byte, for i in 0..63. All 64 bytes must be readable.
  void classify(const char* text, std::uint64_t& ident, std::uint64_t& stops) const;
  // The stop bytes alone.
  std::uint64_t stopsOf(const char* text) const;

 private:
  std::array<unsigned char, kMaxStopBytes> stops_{};
  std::size_t stopCount_ = 0;
  bool leadBytes_ = false;
};

// The index of the first CR at or after `from` that is not followed by a LF inside `text` (a CR
// that is the last byte counts as alone), or std::string_view::npos.
std::size_t findLoneCr(std::string_view text, std::size_t from);

// The index of the first byte at or after `from` that is `a` or `b`, or std::string_view::npos.
std::size_t findEither(std::string_view text, std::size_t from, char a, char b);

}  // namespace recase
