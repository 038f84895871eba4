// The spellings of a code base's identifiers: counted per file, summed over all files, and the
// spelling chosen for each identifier.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "convert/code_identifiers.h"
#include "dictionary/spelling_index.h"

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
  struct Spelling {
    std::uint32_t text = 0;  // offset of its bytes in bytes_
    std::uint64_t count = 0;
    SpellingPlace first;
    std::uint32_t next = 0;  // the identifier's next spelling + 1, 0 for none
  };
  struct Identifier {
    std::uint32_t hash = 0;
    std::uint32_t length = 0;
    std::uint32_t spellings = 0;  // its first spelling
  };

  // The hash of a token's upper case, which all its spellings share.
  static std::uint32_t hashOf(std::string_view token);

  void clear();
  // Counts `count` more of `token` (1 to 255 bytes) with hash `hash`; `place` is kept when it is
  // before the spelling's first place so far.
  void add(std::string_view token, std::uint32_t hash, std::uint64_t count,
           const SpellingPlace& place);

  const std::vector<Identifier>& identifiers() const { return identifiers_; }
  const Spelling& spelling(std::uint32_t index) const { return spellings_[index]; }
  std::string_view textOf(const Identifier& identifier, const Spelling& spelling) const {
    return {bytes_.data() + spelling.text, identifier.length};
  }

 private:
  void grow();

  std::vector<std::uint32_t> slots_;  // an identifier's index + 1, 0 for a free slot
  std::vector<Identifier> identifiers_;
  std::vector<Spelling> spellings_;
  std::vector<char> bytes_;
};

// Counts the identifier tokens of one file as CodeIdentifiers hands them over, leaving out
// what is no name worth learning: tokens of one byte, longer than 32 bytes (no list line can
// hold them) or beginning with a digit (numbers, such as 0x1F or 1E10).
class FileSpellings : public IdentifierSink {
 public:
  // Forgets the file before; the tokens that follow are of file number `file`.
  void start(std::uint32_t file);
  void identifier(std::string_view token, std::size_t offset, std::size_t line) override;
  const SpellingTable& table() const { return table_; }

 private:
  std::uint32_t file_ = 0;
  SpellingTable table_;
};

// One identifier as learnt: its spellings, most frequent first and of equal counts the one seen
// first first, so the first is the one chosen.
struct LearnedSpelling {
  std::string text;
  std::uint64_t count = 0;
  SpellingPlace first;
};
using LearnedIdentifier = std::vector<LearnedSpelling>;

// The spellings of all files. Files may be added from several threads at once and in any order:
// counts are summed and the first place is the earliest, so the result is the same whatever
// the order.
class IdentifierCensus {
 public:
  void add(const FileSpellings& file);

  // Once every file is added: the identifiers spelled more than one way (with `all`, every
  // one), sorted by their upper case, leaving out those that `dictionary` has a spelling for and
  // those without a letter, which have one spelling only.
  std::vector<LearnedIdentifier> learnt(const SpellingIndex& dictionary, bool all) const;

 private:
  static constexpr int kShardBits = 6;
  struct Shard {
    std::mutex mutex;
    SpellingTable table;
  };
  std::array<Shard, 1 << kShardBits> shards_;
};

// The identifier list of `learnt`: each one's chosen spelling on a line of its own, ended by LF.
std::string identifierList(const std::vector<LearnedIdentifier>& learnt);

// The report line of an identifier (no line end): each spelling and its count, and for each but
// the chosen one its first place as FILE:LINE, the file named by `fileNames`:
// "FileName 120, filename 3 src/a.pas:12, FILENAME 1 src/b.pas:7".
std::string reportLine(const LearnedIdentifier& identifier,
                       const std::vector<std::string>& fileNames);

}  // namespace recase
