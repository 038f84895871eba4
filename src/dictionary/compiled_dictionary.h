// The compiled dictionary: comment pairs, both tables and their indexes, and its file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/ident_table.h"
#include "dictionary/runtime_names.h"
#include "dictionary/spelling_guards.h"
#include "platform/byte_text.h"
#include "platform/table_memory.h"

namespace recase {

inline constexpr std::size_t kMaxMarkerBytes = 32;
inline constexpr int kMaxCommentPairs = 10;

// How a pair's markers count. A plain pair is what every comment-pair line has always meant;
// the others come from region lines (dictionary/region_lines.h) and are converted line by line.
enum class PairKind : std::uint8_t {
  Plain,
  // A start marker inside the region opens it once more, and it closes only when every opening
  // is closed, while the pair nests (see `nests` and the table's directives).
  Nesting,
  // The start marker counts only at the start of a line.
  LineStart,
  // The region ends at its line's end at the latest, unless the line ends with `continuation`
  // (blanks after it aside).
  LineBounded,
  // The region opens with the start marker, a tag and `startAfterTag`, and ends only at the end
  // marker, the same tag and `endAfterTag`. The tag is a run of up to 32 `tagBytes` (empty:
  // identifier bytes, the first no digit), maybe none.
  Tagged,
  // Both markers are words (identifier bytes, letters in either case) that count only as whole
  // identifier tokens; they are code text, and the text between them is the region: `asm` ...
  // `end`. Inside it the table's other pairs open regions of their own kinds, and the end word
  // closes it only outside them, and not right after one of `barredBefore` (`@End`, a label).
  Word,
};

struct CommentPair {
  ByteText<kMaxMarkerBytes> start;
  ByteText<kMaxMarkerBytes> end;  // empty: the region runs to the end of its line
  PairKind kind = PairKind::Plain;
  bool nests = false;  // Nesting: at the start of a text, before any directive
  ByteText<kMaxMarkerBytes> startAfterTag, endAfterTag, tagBytes;  // Tagged
  ByteText<kMaxMarkerBytes> continuation;                          // LineBounded
  ByteText<kMaxMarkerBytes> barredBefore;                          // Word
};

// A text that, where a region of nesting pair `pair` opens with it in code text (letters in
// either case), makes every nesting pair of the table nest or not from there on, as a language
// mode does: `{$mode delphi` for instance.
struct ModeDirective {
  ByteText<kMaxMarkerBytes> text;
  int pair = 0;  // in the table's order
  bool nests = false;
};
inline constexpr int kMaxDirectives = 10;

// The words after which a tagged pair opens a code body (letters in either case): the text
// between its opening and its closing is code of the same language, its own regions inside.
inline constexpr int kMaxBodyWords = 10;

struct CommentTable {
  std::uint16_t count = 0;
  std::array<CommentPair, kMaxCommentPairs + 1> pairs{};  // pairs 1 to count; 0 unused
  int directiveCount = 0;
  std::array<ModeDirective, kMaxDirectives> directives{};
  int bodyWordCount = 0;
  std::array<ByteText<kMaxMarkerBytes>, kMaxBodyWords> bodyWords{};
};

// True when some pair of the table is no plain pair, or a directive or a body word is there.
bool hasRegionKinds(const CommentTable& comments);

// A region line of the comment-pair list as the compiled file keeps it: the line, and the
// number of the pair it made (0 for a directive).
struct RegionLine {
  int pair = 0;
  std::string text;
};

// The two tables as a read for the conversion keeps them: only the spellings, packed. Table t
// holds counts[t] entries; entries 1 to held[t] are the records from begins[t] on in `bytes`,
// one after the other, each a length byte and that many bytes (the entry's spelling, at most 32
// bytes); the entries after them (the file ended before their lines) are empty. After the last
// record come kPackedSlack bytes of no meaning, so that a word may be read past any spelling.
struct PackedTables {
  std::array<std::uint16_t, 2> counts{};
  std::array<std::uint32_t, 2> held{};
  std::array<std::size_t, 2> begins{};
  std::vector<char, TableAllocator<char>> bytes;
};

inline constexpr std::size_t kPackedSlack = 32;

// Element 0 is the keyword table, element 1 the identifier table. A table is held in `tables`,
// or, read with TableForm::Packed, in `packed`; the other form of it is then empty.
struct CompiledDictionary {
  CommentTable comments;
  // The region lines of the list, which the file keeps after the tables, where a reader that
  // knows only plain pairs does not look; their pairs are in `comments` too.
  std::vector<RegionLine> regionLines;
  // The member rule and the guarded lines of the lists, which the file keeps after the region
  // lines; the guarded entries' words are in the tables too, as plain entries.
  SpellingGuards guards;
  // The run-time-name lines of the comment-pair list, which the file keeps after the guards.
  RuntimeNames runtimeNames;
  std::array<IdentTable, 2> tables;
  std::array<LetterIndex, 2> indexes{};
  PackedTables packed;
};

// How a read keeps the tables: as IdentTables with their keys, or packed, which is all that
// SpellingIndex needs and far quicker to make for a large table.
enum class TableForm { Entries, Packed };

// Writes `dictionary` to the file `name` in the compiled layout, replacing it whole (see
// WriteMode::ReplaceWhole): until the new file is complete the old one stays as it was, so a
// conversion at the same time reads the one or the other. Line 1 names the program that wrote
// it as `programName` (name and extension). Failures are fatal.
void writeCompiledDictionary(std::string_view name, const CompiledDictionary& dictionary,
                             std::string_view programName);

// The result of reading a compiled dictionary: the dictionary, or a refusal.
struct DictionaryLoad {
  CompiledDictionary dictionary;
  std::string refusal;  // empty when the file was taken; else one line naming the file
};

// Reads the compiled dictionary file `name`, its tables in the form `form`. A missing file or a
// read failure ends the run with the fatal report (2 when there is no such file), a count that is
// no number with code 106, no memory for a table with 203. Refused: a file that is empty, that
// does not begin with the two lines of a compiled dictionary, that ends before the lines its
// counts promise (each with its line end), whose pair count passes 10, or whose index runs
// reach outside their tables. Both forms take and refuse the same files, with the same
// comments, counts and indexes.
DictionaryLoad readCompiledDictionary(std::string_view name, TableForm form = TableForm::Entries);

}  // namespace recase
