// Scans of a text many bytes at a time: byte classes as bit masks, and line ends.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/vector_code.h"

namespace recase {

// Classifies 64 bytes at once into bit masks, bit i standing for byte i: identifier bytes,
// Shift-JIS lead bytes, and each of a few given bytes.
class ByteMasks {
 public:
  static constexpr std::size_t kWindow = 64;
  static constexpr std::size_t kMaxBytes = 48;

  struct Window {
    std::uint64_t ident = 0;                      // with Ident only
    std::uint64_t lead = 0;                       // with leadBytes only
    std::array<std::uint64_t, kMaxBytes> byte{};  // by the byte's number in `bytes`
  };

  // `bytes`: distinct bytes, at most kMaxBytes (further ones are not classified). `leadBytes`:
  // the Shift-JIS lead bytes are sought too. `code`: SSE2 for any wider one, or the portable loop
  // (for tests, or where the processor or the build has no vector code).
  ByteMasks(std::string_view bytes, bool leadBytes, VectorCode code = widestVectorCode());

  // The masks of text[0..63], all of which must be readable; the identifier bytes only with
  // Ident.
  template <bool Ident>
  void classify(const char* text, Window& window) const;

 private:
  std::array<unsigned char, kMaxBytes> bytes_{};
  std::size_t count_ = 0;
  bool leadBytes_ = false;
  bool vector_ = false;

  template <bool Ident>
  void classifySse2(const char* text, Window& window) const;
};

// The index of the first CR at or after `from` that is not followed by a LF inside `text` (a CR
// that is the last byte counts as alone), or std::string_view::npos.
std::size_t findLoneCr(std::string_view text, std::size_t from);

// The index of the first place at or after `from` where `word` (at least two bytes) stands in
// `text`, or std::string_view::npos: sixteen places at a time by the word's first and last bytes.
std::size_t findWord(std::string_view text, std::size_t from, std::string_view word);

// The index of the first byte at or after `from` that is `a` or `b`, or std::string_view::npos.
std::size_t findEither(std::string_view text, std::size_t from, char a, char b);

// The first place from `at` on where `a` and `b`, both `size` bytes, differ, or `size`.
std::size_t firstDifference(const char* a, const char* b, std::size_t at, std::size_t size);

// How many of text[from..to) are `byte`.
std::size_t countByte(std::string_view text, std::size_t from, std::size_t to, char byte);

}  // namespace recase
