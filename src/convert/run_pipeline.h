// The conversion of a whole input by runs of lines, several runs at once.
#pragma once

#include "convert/run_converter.h"
#include "platform/dos_file.h"

namespace recase {

// Converts every run of lines of `input` with `converter` and writes them to `output` in their
// order: in Unix text as they are, in DOS text with CR LF after a line ended by a CR alone and
// after a last line without any end. The state at each run's start is found by a search for the
// markers alone, so the runs themselves are converted on other threads while the next ones are
// read; a short input, and a run longer than a few megabytes, are converted in place on this
// thread. File failures are fatal; only this thread reads and writes.
void convertRuns(InputFile& input, OutputFile& output, const RunConverter& converter,
                 TextMode textMode);

}  // namespace recase
