// What a run on paths counts of its files, and what it makes of the count: the summary line on
// standard error and the exit status.
#pragma once

#include <cstddef>
#include <string>

#include "platform/exit_status.h"

namespace recase {

enum class FileMode {
  Print,    // each file converted on its own, the results one after the other to the output
  Check,    // the files that would change: their names, or their findings in a format
  Diff,     // a unified diff of each file that would change
  InPlace,  // each file that would change replaced by its conversion
  Learn,    // the identifiers' spellings counted: their list, or the report
};

// What became of one file. A file stopped by Ctrl-C before it was done counts as refused.
enum class Outcome { Unchanged, Changed, Refused, Stopped };

struct RunTally {
  std::size_t changed = 0, unchanged = 0, refused = 0;

  void add(Outcome outcome);
  std::size_t done() const { return changed + unchanged + refused; }
};

// The summary line of a finished run in `mode` (not Learn), with its LF:
// "2 files respelled, 1 unchanged, 0 refused"; Check and Diff say "would be respelled".
std::string summaryLine(const RunTally& tally, FileMode mode);

// The exit status of a finished run in `mode` (not Learn): 16 when any file was refused, else 1
// when Check or Diff found a file that would change, else 0.
int runStatus(const RunTally& tally, FileMode mode);

// What a finished Learn run counts.
struct LearnTally {
  std::size_t files = 0;        // all the files of the run, the refused ones among them
  std::size_t refused = 0;      // refused files, none of whose identifiers were counted
  std::size_t identifiers = 0;  // the identifiers listed or reported
  bool all = false;             // every identifier listed, also those spelled one way only
  bool report = false;          // the report of the identifiers spelled more ways than one
};

// The summary line of a Learn run, with its LF: "3 identifiers spelled more than one way in
// 2 files, 1 refused" ("3 identifiers in ..." when `all`); the files are those learnt from.
std::string learnSummaryLine(const LearnTally& tally);

// The exit status of a Learn run: 16 when any file was refused, else 1 when the report names an
// identifier, else 0 (the list alone is never a finding).
int learnStatus(const LearnTally& tally);

}  // namespace recase
