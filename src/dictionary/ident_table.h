// Identifier tables sorted by their upper-cased keys, with an index by first letter.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/byte_text.h"

namespace recase {

inline constexpr std::size_t kMaxIdentBytes = 32;
inline constexpr std::size_t kMaxTableEntries = 65535;  // what a 16-bit count can name

struct IdentEntry {
  ByteText<kMaxIdentBytes> key;       // upperCase of spelling
  ByteText<kMaxIdentBytes> spelling;  // as written in its list, first 32 bytes
};
static_assert(sizeof(IdentEntry) == 66, "two texts of a length byte and 32 bytes");

// Entries 1 to count(); entry 0 is only the exchange place of the sort. A table without entries
// holds no block at all.
struct IdentTable {
  std::vector<IdentEntry> entries;
  std::uint16_t count() const {
    return static_cast<std::uint16_t>(entries.empty() ? 0 : entries.size() - 1);
  }
};

// A table with room for entries 1 to n, all empty; n = 0 gives no block. When the memory cannot
// be had, the run ends with the fatal report and code 203. n is at most kMaxTableEntries.
IdentTable allocateIdentTable(std::size_t n);

// The entry for `spelling`: its first 32 bytes, and their upper case as the key.
IdentEntry makeEntry(std::string_view spelling);

struct LetterSlot {
  std::uint16_t first = 0;  // number of the first entry in the slot, 0 when none
  std::uint16_t count = 0;
};

inline constexpr int kLetterSlots = 27;
// Slots 1 to 27; element 0 is unused.
using LetterIndex = std::array<LetterSlot, kLetterSlots + 1>;

// The slot of a key by its first byte: "A"-"Z" give 1-26, every other byte 27.
int letterSlot(unsigned char firstByte);

// Sorts entries 1 to count() by key into exactly the order that the exchange sort (for i < j,
// exchange i and j when key i comes after key j) leaves them in, in O(n log n) time. Entry 0 is
// left with any content, as by the exchange sort.
void sortIdentTable(IdentTable& table);

// The index of a sorted table: per slot the first entry number and how many entries fall in it.
LetterIndex buildLetterIndex(const IdentTable& table);

}  // namespace recase
