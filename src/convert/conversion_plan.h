// How a text is converted, chosen in one place from its comment table, its scan and text modes
// and the build: by blocks of lines or line by line, and with which scan.
#pragma once

#include <vector>

#include "dictionary/compiled_dictionary.h"
#include "platform/text_mode.h"
#include "text/byte_class.h"
#include "text/vector_code.h"
#include "text/window_classifier.h"

namespace recase {

// The four ways of the conversion, fastest first. All give the same output to the byte.
enum class ConversionPath {
  // Blocks of lines through RunConverter, each 64-byte window walked by the places where a
  // marker may begin or end, each taken without a branch on what it is.
  BlocksByEvents,
  // Blocks of lines through RunConverter, each window stepped through as code text or region.
  Blocks,
  // Line by line through LineConverter, code text scanned byte by byte up to the next byte that
  // may begin a start marker.
  LinesQuickScan,
  // Line by line through LineConverter, every piece of code text by the general steps: the
  // earliest start marker sought, the pairs reordered, the piece respelled.
  LinesStepByStep,
  // Line by line through LineConverter, for a table with pairs of the kinds beyond the plain
  // pair (hasRegionKinds): the earliest opening of any pair, the first in the table's order at
  // one place, with the pairs never reordered.
  LinesByRegionKinds,
};

// The program as built: the fast converters, or the plain build (RECASE_PLAIN), which takes the
// general steps for every piece and which the benchmark holds the fast one against.
enum class Build { Fast, Plain };
#ifdef RECASE_PLAIN
inline constexpr Build kThisBuild = Build::Plain;
#else
inline constexpr Build kThisBuild = Build::Fast;
#endif

struct ConversionPlan {
  ConversionPath path = ConversionPath::LinesStepByStep;
  ScanMode mode = ScanMode::SingleByte;
  TextMode textMode = TextMode::Dos;
  VectorCode code = VectorCode::Portable;  // of the block paths' classifier
  // A table with region kinds on a block path: its nesting and line-bounded pairs are converted
  // as plain pairs, which give the same bytes unless a nesting region holds its own start marker
  // or a line-bounded region a line end. The blocks report every such place (and, where a
  // region opens, the mode directives met), and the text where one lies is converted again by
  // lines, by the kinds (ConversionPath::LinesByRegionKinds), from the state at its start.
  bool checksKinds = false;

  bool byBlocks() const {
    return path == ConversionPath::BlocksByEvents || path == ConversionPath::Blocks;
  }
};

// The fastest path that gives the right output for `comments` (the first kMaxCommentPairs
// pairs) in `mode` and `textMode`: the blocks when no start marker is empty, begins with an
// identifier byte or begins another start marker, and no marker holds a CR or LF (then only one
// pair can begin at a place, so the order the line path keeps the pairs in decides nothing);
// their walk by events where besides no two start markers begin with one byte, every marker is
// of up to 8 bytes, no start marker holds an identifier byte (in Shift-JIS no marker a lead
// byte) and the classifier has bits left for the end markers. A table with region kinds goes by
// lines, by those kinds, in every build, but where it has only plain, nesting and line-bounded
// pairs (no continuation marker, no identifier byte in a nesting or line-bounded start marker),
// none with an empty end marker but plain ones, and at most one word pair (then no identifier
// byte in any other marker), in single-byte text, and would go by blocks as plain pairs with the
// word pair left out: then by blocks that check the kinds (checksKinds). Else the lines, scanned
// quickly when no start marker is empty or begins with an identifier byte. The plain build takes
// the lines step by step whatever the table. `code`: the widest vector code the blocks may use (a
// narrower one for tests).
ConversionPlan planConversion(const CommentTable& comments, ScanMode mode, TextMode textMode,
                              Build build = kThisBuild, VectorCode code = widestVectorCode());

// The line path as planConversion would choose it were the blocks not there: for callers that go
// line by line whatever the table.
ConversionPlan planLines(const CommentTable& comments, ScanMode mode, Build build = kThisBuild);

// What the block paths' classifier seeks: in group 0 the start markers' first two bytes, in group
// k the end marker's of pair k, or for an empty one the line ends of `textMode`, and for a
// nesting pair its start marker's, for a line-bounded one the line ends (the places where the
// kinds may differ from plain pairs); last, all the end patterns in one group, which the walk by
// events has classified with every window.
std::vector<WindowClassifier::Group> blockPatterns(const CommentTable& comments, TextMode textMode);

}  // namespace recase
