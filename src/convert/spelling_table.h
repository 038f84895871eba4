// A table of spellings by identifier, with their counts and first places.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace recase {

// Where a spelling was seen: the file's number in path order, the byte offset in it and its
// line (from 1). Places are ordered by file, then offset.
struct SpellingPlace {
  std::uint32_t file = 0;
  std::uint64_t offset = 0;
  std::uint64_t line = 0;
  bool before(const SpellingPlace& other) const {
    return file != other.file ? file < other.file : offset < other.offset;
  }
};

// Spellings by identifier (the tokens with one upper case), each with its count and first place.
class SpellingTable {
 public:
  // A token of 1 to 32 bytes, its bytes after its length zero, read a word at a time.
  struct Key {
    std::array<std::uint64_t, 4> words{};
    std::uint32_t length = 0;
    std::uint32_t hash = 0;  // of its upper case, which all its spellings share
  };
  static Key keyOf(std::string_view token);
  // As keyOf, where 32 bytes may be read from the token's start on.
  static Key keyOfReadable(const char* token, std::size_t length);

  struct Spelling {
    Key key;
    std::uint64_t count = 0;
    SpellingPlace first;
    std::uint32_t next = 0;  // the identifier's next spelling + 1, 0 for none
    std::string_view text() const {
      return {reinterpret_cast<const char*>(key.words.data()), key.length};
    }
  };

  void clear();
  // Counts `count` more of the spelling `key`; `place` is kept when it is before the spelling's
  // first place so far. Returns the spelling's first place when that is `place` now, else
  // nullptr.
  SpellingPlace* add(const Key& key, std::uint64_t count, const SpellingPlace& place);
  // As add for every spelling of the identifiers `identifiers` of `from`.
  void addAll(const SpellingTable& from, std::span<const std::uint32_t> identifiers);

  // Each identifier as the index of its first spelling.
  const std::vector<std::uint32_t>& identifiers() const { return identifiers_; }
  // Those of more than one spelling.
  const std::vector<std::uint32_t>& spelledApart() const { return spelledApart_; }
  const Spelling& spelling(std::uint32_t index) const { return spellings_[index]; }

 private:
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t spelling = 0;  // the identifier's first spelling + 1, 0 for a free slot
  };
  void grow();

  std::vector<Slot> slots_;
  std::vector<std::uint32_t> identifiers_;
  std::vector<std::uint32_t> spelledApart_;
  std::vector<Spelling> spellings_;
};

}  // namespace recase
