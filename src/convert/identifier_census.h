// The spellings of a code base's identifiers: counted per file, summed over all files, and the
// spelling chosen for each identifier.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "convert/code_identifiers.h"
#include "convert/spelling_table.h"
#include "dictionary/spelling_index.h"

namespace recase {

// Counts the identifier tokens of files as CodeIdentifiers hands them over, leaving out what is
// no name worth learning: tokens of one byte, longer than 32 bytes (no list line can hold them)
// or beginning with a digit (numbers, such as 0x1F or 1E10).
class FileSpellings final : public IdentifierSink {
 public:
  // The tokens that follow are of file number `file`, whose text is `text` (it must outlive
  // the counting) in `textMode`, and `readable` bytes may be read from its start (at least its
  // size); the counts of the files before stay.
  void start(std::uint32_t file, std::string_view text, std::size_t readable, TextMode textMode);
  void identifier(std::string_view token, std::size_t offset) override;
  SpellingTable& table() { return table_; }

 private:
  std::uint32_t file_ = 0;
  const char* readableEnd_ = nullptr;  // tokens that begin 32 bytes before it are read in place
  LineNumbers lines_{{}, TextMode::Unix};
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

// The spellings of all files, each file walked by `walk` in `textMode`. Files may be counted on
// several threads at once and in any order: counts are summed and the first place is the
// earliest, so the result is the same whatever the order and the threads.
class IdentifierCensus {
 public:
  IdentifierCensus(const CodeIdentifiers& walk, TextMode textMode);
  IdentifierCensus(const IdentifierCensus&) = delete;
  IdentifierCensus& operator=(const IdentifierCensus&) = delete;

  // Counts the identifiers of `text`, file number `file` in path order; `readable` bytes may be
  // read from its start (at least its size).
  void count(std::uint32_t file, std::string_view text, std::size_t readable);

  // Once no count runs any more: the identifiers spelled more than one way (with `all`, every
  // one), sorted by their upper case, leaving out those that `dictionary` has a spelling for and
  // those without a letter, which have one spelling only.
  std::vector<LearnedIdentifier> learnt(const SpellingIndex& dictionary, bool all);

 private:
  void add(SpellingTable& table);
  FileSpellings& spellingsOfThisThread();

  static constexpr int kShardBits = 8;
  struct Shard {
    std::mutex mutex;
    SpellingTable table;
  };
  const CodeIdentifiers& walk_;
  TextMode textMode_;
  std::uint64_t serial_;  // tells this census from any other, also one made later in its place
  std::array<Shard, 1 << kShardBits> shards_;
  std::mutex threadsMutex_;
  std::vector<std::unique_ptr<FileSpellings>> threads_;  // each thread's files not yet added
};

// The identifier list of `learnt`: each one's chosen spelling on a line of its own, ended by LF.
std::string identifierList(const std::vector<LearnedIdentifier>& learnt);

// The report line of an identifier (no line end): each spelling and its count, and for each but
// the chosen one its first place as FILE:LINE, the file named by `fileNames`:
// "FileName 120, filename 3 src/a.pas:12, FILENAME 1 src/b.pas:7".
std::string reportLine(const LearnedIdentifier& identifier,
                       const std::vector<std::string>& fileNames);

}  // namespace recase
