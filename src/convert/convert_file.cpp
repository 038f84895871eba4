// Which converter takes a file is chosen here alone, by one rule:
//
// 1. The plain build (RECASE_PLAIN) converts line by line with LineConverter, every piece of code
//    text by the general steps (the earliest start marker sought, the pairs reordered, the piece
//    respelled). It is what the benchmark checks the faster paths against.
// 2. Otherwise, when RunConverter::handles the comment table (no start marker is empty, begins
//    with an identifier byte or begins another start marker, so the pairs' order decides nothing
//    in the output, and no marker holds a line end), the input goes by runs of lines through
//    convertRuns, on several threads when it is large.
// 3. Otherwise it goes line by line with LineConverter, which scans code text byte by byte up to
//    the next start marker when LineConverter::scansQuickly takes the table (no start marker is
//    empty or begins with an identifier byte), and else takes the general steps for every piece.
//
// All three give the same output to the byte.
#include "convert/convert_file.h"

#include "convert/line_converter.h"
#include "convert/run_converter.h"
#include "convert/run_pipeline.h"
#include "dictionary/spelling_index.h"
#include "platform/dos_file.h"
#include "platform/fail_places.h"

namespace recase {
namespace {

#ifdef RECASE_PLAIN
constexpr bool kPlainBuild = true;
#else
constexpr bool kPlainBuild = false;
#endif

}  // namespace

void convertFile(std::string_view inputName, std::string_view outputName,
                 const CompiledDictionary& dictionary, ScanMode mode, TextMode textMode) {
  const bool byRuns = !kPlainBuild && RunConverter::handles(dictionary.comments);
  BlockReader input(inputName, textMode, kConversionInputPlace,
                    byRuns ? kRunBlockBytes : InputFile::kBlockBytes);
  OutputFile output(outputName, kConversionOutputPlace);
  if (byRuns) {
    const SpellingIndex index(dictionary);
    const RunConverter converter(dictionary.comments, index, mode, textMode);
    convertRuns(input, output, converter, textMode);
  } else {
    LineConverter converter(dictionary, mode, kPlainBuild);
    convertLines(input, output, converter, textMode);
  }
  input.close();
  output.close();
}

}  // namespace recase
