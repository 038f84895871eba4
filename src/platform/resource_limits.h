// How the program meets the limits of its process: memory and file size.
#pragma once

namespace recase {

// From now on a write that would pass the file size limit (ulimit -f) fails with EFBIG, which
// the file layer reports as disk full (101), instead of the signal SIGXFSZ ending the process
// without a report.
void installLimitHandlers();

}  // namespace recase
