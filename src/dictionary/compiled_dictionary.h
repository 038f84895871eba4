// The compiled dictionary: comment pairs, both tables and their indexes, and its file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dictionary/ident_table.h"
#include "text/byte_text.h"

namespace recase {

inline constexpr std::size_t kMaxMarkerBytes = 32;
inline constexpr int kMaxCommentPairs = 10;

struct CommentPair {
  ByteText<kMaxMarkerBytes> start;
  ByteText<kMaxMarkerBytes> end;  // empty: the region runs to the end of its line
  std::size_t foundPos = 0;       // used by the conversion, 0 for not found
};

struct CommentTable {
  std::uint16_t count = 0;
  std::array<CommentPair, kMaxCommentPairs + 1> pairs{};  // pairs 1 to count; 0 unused
};

// Element 0 is the keyword table, element 1 the identifier table.
struct CompiledDictionary {
  CommentTable comments;
  std::array<IdentTable, 2> tables;
  std::array<LetterIndex, 2> indexes{};
};

// Writes `dictionary` to the file `name` (created or overwritten) in the compiled layout. Line 1
// names the program that wrote it as `programName` (name and extension). Failures are fatal.
void writeCompiledDictionary(std::string_view name, const CompiledDictionary& dictionary,
                             std::string_view programName);

// The result of reading a compiled dictionary: the dictionary, or a refusal.
struct DictionaryLoad {
  CompiledDictionary dictionary;
  std::string refusal;  // empty when the file was taken; else one line naming the file
};

// Reads the compiled dictionary file `name`. A missing file or a read failure ends the run with
// the fatal report (2 when there is no such file), a count that is no number with code 106, no
// memory for a table with 203. A file whose pair count passes 10 or whose index runs reach
// outside their tables is refused.
DictionaryLoad readCompiledDictionary(std::string_view name);

}  // namespace recase
