// Ctrl-C ends the program at once, or, while files are being replaced, at the next safe place.
#pragma once

#include "platform/exit_status.h"

namespace recase {

// From now on SIGINT ends the process at once with status 255 and no message (having removed
// the run's temporary files, see holdTemporaryFile), unless the process was started with SIGINT
// ignored; then it stays ignored. SIGTERM and SIGHUP (unless ignored) remove those files too and
// then end the process by their signal.
void installInterruptHandler();

// From now on SIGINT, SIGTERM and SIGHUP (unless ignored) mark the run as interrupted and remove
// its temporary files (see holdTemporaryFile) at once, so that a run that replaces files can
// stop where no file is half written, and then end with status 255 (see endByDeferredSignal).
void deferInterrupts();

// True when SIGINT, SIGTERM and SIGHUP are blocked in the calling thread, as they stay in every
// thread but one after deferInterrupts (nothing unblocks them but the process's end), so that a
// step that none may come in the middle of needs no change of the signal mask. Asks the system
// once per thread, until the answer is yes.
bool stopSignalsBlockedHere();

// True once one of those signals came after deferInterrupts.
bool interruptRequested();

// When the signal that interrupted the run was SIGTERM or SIGHUP, ends the process by it as its
// default action would; returns after a SIGINT (the caller then ends with kStatusInterrupted).
void endByDeferredSignal();

}  // namespace recase
