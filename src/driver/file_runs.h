// The runs over files named as paths: converted to the output, checked, diffed or respelled in
// place, on a pool of threads.
#pragma once

#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "convert/run_converter.h"
#include "dictionary/compiled_dictionary.h"
#include "driver/finding_formats.h"
#include "driver/run_tally.h"
#include "driver/tree_walk.h"
#include "platform/exit_status.h"
#include "text/byte_class.h"
#include "text/line_ranges.h"

namespace recase {

struct FileRunOptions {
  FileMode mode = FileMode::Print;
  ScanMode scanMode = ScanMode::SingleByte;
  TextMode textMode = TextMode::Unix;
  std::string outputName;    // Print: the output file; empty for standard output
  bool quiet = false;        // no summary line
  bool learnAll = false;     // Learn: every identifier, also those spelled one way only
  bool learnReport = false;  // Learn: the report of the identifiers spelled more ways than one
  // Check: warnings of the declared names kept at run time that the run would respell, where
  // the dictionary says how they are declared (a second walk of each file that would change).
  bool keptNamesReport = false;
  FindingFormat format = FindingFormat::Text;  // Check: how the findings are written
  // When set, only the tokens that begin on a file's lines here (by the file's path as the run
  // names it; a file not here has none) are respelled, the others left as they stand; line ends
  // stay as they are, also in DOS text.
  const std::map<std::string, std::vector<LineRange>>* lines = nullptr;
  // Learn: when given, the upper case of each identifier learnt goes here instead of the output.
  std::unordered_set<std::string>* identifiersMet = nullptr;
};

// How the files of one group are converted: their dictionary, scan mode and text mode.
struct FileConversion {
  const CompiledDictionary* dictionary = nullptr;
  ScanMode scanMode = ScanMode::SingleByte;
  TextMode textMode = TextMode::Unix;
};

inline constexpr std::size_t kNoConversion = static_cast<std::size_t>(-1);
inline constexpr std::size_t kPassThrough = kNoConversion - 1;

// Works on `files` in their order, file i as conversions[conversionOf[i]] says (a file whose
// index is kNoConversion is refused: no dictionary takes its name; one whose index is
// kPassThrough is left as it is, copied unchanged by Print; Learn counts with the first
// conversion's dictionary and the options' modes), each file from code text at its start, and
// returns the exit status: 16 when any file was refused or failed (each named on standard error
// in the files' order, the others done), else 1 when Check or Diff found a file that would
// change, or when Learn with `learnReport` reports an identifier, else 0. A summary line ends
// the run on standard error (but with `quiet`), and a progress count stands there while a run
// on a terminal lasts longer than a second. In InPlace, Ctrl-C stops the run where every file is
// either as it was or fully converted, and no new file is left behind; the status is then 255.
// Output failures are fatal. `conversions` is not empty, and `conversionOf` has an entry for
// each file. The directories that the files hold (TreeFile::directory) are handed to their
// reads and let go as each file is done.
int runOnFiles(std::vector<TreeFile>& files, std::span<const FileConversion> conversions,
               std::span<const std::size_t> conversionOf, const FileRunOptions& options);

}  // namespace recase
