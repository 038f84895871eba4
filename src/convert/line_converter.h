// The conversion run: code text respelled, comment and string regions copied, line by line.
#pragma once

#include <span>
#include <string_view>

#include "dictionary/compiled_dictionary.h"
#include "dictionary/spelling_index.h"
#include "text/byte_class.h"

namespace recase {

// How the input's lines end: DOS text (CR LF written after every line, 0x1A ends the input) or
// Unix text (each line keeps its own line end, 0x1A is a byte like any other).
enum class TextMode { Dos, Unix };

// Converts lines one after the other, keeping the region state and the order of the comment
// pairs from line to line. The dictionary is used in place (its comment table is reordered) and
// must outlive the converter.
class LineConverter {
 public:
  LineConverter(CompiledDictionary& dictionary, ScanMode mode);

  // Converts one whole line in place: identifier tokens of code text take their dictionary
  // spelling, text inside regions stays. The line keeps its length.
  void convertLine(std::span<char> line);

  // 0 while the text is code, k while inside the region of pair k in the current order.
  int regionState() const { return state_; }

 private:
  CompiledDictionary& dictionary_;
  SpellingIndex index_;
  ScanMode mode_;
  int state_ = 0;
};

// The whole conversion of `inputName` (empty: standard input) into `outputName` (empty: standard
// output) with `dictionary`. The input is opened before the output, so an input that cannot be
// opened leaves an existing output untouched. File failures are fatal.
void convertFile(std::string_view inputName, std::string_view outputName,
                 CompiledDictionary& dictionary, ScanMode mode, TextMode textMode);

}  // namespace recase
