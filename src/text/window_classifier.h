// The classification of text a window of 64 bytes at a time, which the run conversion walks by:
// identifier bytes, Shift-JIS lead bytes, and the places where patterns of one or two bytes
// begin, each as a bit mask (bit i for the window's byte i).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "text/vector_code.h"

namespace recase {

class WindowClassifier {
 public:
  static constexpr std::size_t kWindow = 64;
  // The bytes read for a window from its start: its own and the one after it, which the second
  // byte of a pattern at the window's last place is compared with.
  static constexpr std::size_t kReadBytes = kWindow + 1;
  static constexpr std::size_t kMaxPatterns = 32;

  // One byte, or one byte followed by another.
  struct Pattern {
    unsigned char first = 0;
    bool hasSecond = false;
    unsigned char second = 0;
  };
  // Patterns sought together: a mask shows where any of them begins.
  using Group = std::vector<Pattern>;

  struct Masks {
    std::uint64_t ident = 0;  // identifier bytes
    std::uint64_t lead = 0;   // Shift-JIS lead bytes, when they are sought
    std::uint64_t found = 0;  // where a pattern of group 0 begins
    std::uint64_t also = 0;   // where a pattern of the group classified too begins
  };

  // `groups`: group 0 is classified with every window, the others only on asking (find). All
  // together hold at most kMaxPatterns patterns; further ones are not sought. Group `alsoGroup`
  // (none for 0) is classified with every window too, into Masks::also, where givesAlso: where
  // its patterns take the byte shuffles' bits that group 0 leaves.
  WindowClassifier(std::span<const Group> groups, bool leadBytes,
                   VectorCode code = widestVectorCode(), std::size_t alsoGroup = 0);

  bool givesAlso() const { return table_.alsoGroup != 0; }

  // The trail bytes of a window whose lead bytes are `leads`: each byte after a lead byte that is
  // no trail byte itself, as a walk by characters finds them; `carry` is 1 when the window's
  // first byte is the trail byte of the window before's last. A run of lead bytes that begins
  // after any other byte alternates lead and trail: each trail byte is one at an odd distance
  // from its run's start.
  static std::uint64_t trailBytes(std::uint64_t leads, std::uint64_t carry) {
    constexpr std::uint64_t kEven = 0x5555555555555555ull;
    leads &= ~carry;
    const std::uint64_t follows = leads << 1 | carry;  // after a lead byte, if it leads
    // The runs that begin at odd places, moved by the carry of a sum to the end of each run.
    const std::uint64_t oddStarts = leads & ~kEven & ~follows;
    const std::uint64_t evenRuns = oddStarts + leads;
    return (kEven ^ (evenRuns << 1)) & follows;
  }

  // The masks of the windows text[0..63], text[64..127] and so on, `count` of them, into
  // masks[0..count - 1]; 64 * count + 1 bytes from `text` must be readable.
  void classify(const char* text, std::size_t count, Masks* masks) const {
    classify_(table_, text, count, masks);
  }
  // Where a pattern of group `group` begins in the window text[0..63], read as by classify.
  std::uint64_t find(const char* text, std::size_t group) const {
    return find_(table_, text, group);
  }

  // The patterns as the vector code reads them: group g is patterns begin[g] to begin[g + 1] - 1.
  struct Table {
    std::array<unsigned char, kMaxPatterns> first{};
    std::array<unsigned char, kMaxPatterns> second{};
    std::array<bool, kMaxPatterns> hasSecond{};
    std::array<unsigned char, kMaxPatterns> anySecond{};  // 0xFF for a pattern of one byte
    std::vector<std::size_t> begin;
    bool leadBytes = false;
    std::size_t alsoGroup = 0;   // 0 where it is not classified with every window
    unsigned char alsoBits = 0;  // its bits in the pattern shuffles
    // Nibble tables for the vector code's byte shuffles, by a byte's high and low half: the
    // byte classes (bits 0 to 3 identifier bytes, 4 to 7 lead bytes), and bit p for the first
    // and second byte of group 0's pattern p (the first eight; a pattern of one byte takes any
    // second byte), then the bits of the group classified too, where patterns of one byte with
    // the same high half share one.
    std::array<unsigned char, 16> classHigh{}, classLow{};
    std::array<unsigned char, 16> firstHigh{}, firstLow{}, secondHigh{}, secondLow{};
  };

 private:
  Table table_;
  void (*classify_)(const Table&, const char*, std::size_t, Masks*) = nullptr;
  std::uint64_t (*find_)(const Table&, const char*, std::size_t) = nullptr;
};

}  // namespace recase
