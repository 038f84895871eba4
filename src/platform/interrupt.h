// Ctrl-C ends the program at once, or, while files are being replaced, at the next safe place.
#pragma once

namespace recase {

inline constexpr int kInterruptStatus = 255;

// From now on SIGINT ends the process at once with status 255 and no message (having removed
// the run's temporary file, see setTemporaryFile), unless the process was started with SIGINT
// ignored; then it stays ignored.
void installInterruptHandler();

// From now on SIGINT (unless ignored) only marks the run as interrupted, so that a run that
// replaces files can stop where no file is half written, and then end with status 255.
void deferInterrupts();

// True once a SIGINT came after deferInterrupts.
bool interruptRequested();

}  // namespace recase
