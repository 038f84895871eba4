// The tokens that a conversion would respell, each with its place in the text and the entry
// that decides its spelling.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "convert/code_identifiers.h"
#include "convert/guard_pass.h"
#include "dictionary/compiled_dictionary.h"
#include "dictionary/spelling_index.h"
#include "platform/text_mode.h"
#include "text/byte_class.h"
#include "text/line_ranges.h"

namespace recase {

enum class FindingList { Keyword = 0, Identifier = 1 };  // the table numbers of the dictionary

// One token that the conversion would respell. A respelling keeps the token's length.
struct Finding {
  std::size_t offset = 0;     // of the token's first byte in the text
  std::size_t line = 1;       // from 1, lines ending as LineNumbers says
  std::size_t column = 1;     // from 1, in bytes from the line's start
  std::size_t lineStart = 0;  // the offset of the line's first byte
  std::string found;          // the token as it stands
  std::string spelling;       // as the dictionary spells it
  FindingList list = FindingList::Keyword;
  std::size_t entry = 0;  // from 1, the entry's place in its table of the compiled dictionary
};

// Finds the tokens that the conversion of a whole file would respell: the identifier tokens
// that CodeIdentifiers hands over whose spelling in the dictionary differs from them, where the
// dictionary's guards let them be respelled. The
// dictionary must outlive the finder; one finder may serve several threads at once.
class FindingFinder {
 public:
  FindingFinder(const CompiledDictionary& dictionary, ScanMode mode, TextMode textMode);

  // The findings of `text`, a whole file, in the order of their offsets. Time is linear in the
  // text's size.
  std::vector<Finding> find(std::string_view text) const;
  // The same, given the conversion of `text`: quicker, where the two can be laid side by side
  // (Unix text, single-byte scan mode).
  std::vector<Finding> find(std::string_view text, std::string_view converted) const;

 private:
  Finding finding(std::string_view token, std::size_t offset, const char* spelling) const;
  // Sets the lines and columns of `findings`, in offset order, in `text`.
  void place(std::string_view text, std::vector<Finding>& findings) const;

  struct Entry {
    FindingList list = FindingList::Keyword;
    std::size_t number = 0;
  };

  SpellingIndex index_;
  GuardPass guards_;
  CodeIdentifiers identifiers_;
  ScanMode scanMode_;
  TextMode textMode_;
  std::array<bool, 256> markerBytes_{};  // the first bytes of the start markers but words
  std::unordered_map<const char*, Entry> entries_;  // by the spelling's bytes in the dictionary
};

// `text` with the findings that begin on one of `lines` put in and the others left as they
// stand; `findings` are those of `text`, in offset order.
std::string respelledOnLines(std::string_view text, const std::vector<Finding>& findings,
                             const std::vector<LineRange>& lines);

// The number of characters before `offset` in its line from `lineStart`, as UTF-16 code units
// (`utf16`) or as code points: a line that is valid UTF-8 up to the offset counts its
// characters, any other counts each of its bytes as one (as Latin-1 would read them).
std::size_t characterColumn(std::string_view text, std::size_t lineStart, std::size_t offset,
                            bool utf16);

}  // namespace recase
