// The three standard streams, made sure of at the start of the process.
#pragma once

namespace recase {

// Opens /dev/null on each of standard input, output and error that is closed, as the parent may
// leave them (`2>&-`), before the process opens anything else: else the next file opened would
// take that number, and a message or the output meant for the stream would be written into it
// (into a temporary file that then replaces a source). Input reads as empty, output goes
// nowhere. When /dev/null cannot be opened, the process ends at once with status 162 and no
// message, since a closed descriptor cannot be made safe.
void openClosedStandardStreams();

// From now on a write to a pipe whose reader is gone fails with EPIPE instead of ending the
// process by SIGPIPE, so that the run can remove its new files first: on standard error it
// means no more messages (see writeStandardErrorBytes), on the output the end of the run by
// SIGPIPE after all (see failFile).
void ignoreBrokenPipes();

}  // namespace recase
