// The conversion run's work: a whole input file converted into the output file.
#pragma once

#include <string_view>

#include "dictionary/compiled_dictionary.h"
#include "platform/text_mode.h"
#include "text/byte_class.h"

namespace recase {

// The whole conversion of `inputName` (empty: standard input) into `outputName` (empty: standard
// output) with `dictionary`, in DOS or Unix text. The input is opened before the output, so an
// input that cannot be opened leaves an existing output untouched. Lines are read whole, whatever
// their length. In DOS text every line is written followed by CR LF and a 0x1A ends the input; in
// Unix text every line is written with the line end it had (none after a last line without one),
// so the output has the input's length. A dictionary with guards has the input read whole first
// (its memory grows with the input) and converted as TextConverter converts a text. File
// failures are fatal.
void convertFile(std::string_view inputName, std::string_view outputName,
                 const CompiledDictionary& dictionary, ScanMode mode, TextMode textMode);

}  // namespace recase
