// Ctrl-C ends the program at once.
#pragma once

namespace recase {

inline constexpr int kInterruptStatus = 255;

// From now on SIGINT ends the process at once with status 255 and no message, unless the
// process was started with SIGINT ignored; then it stays ignored.
void installInterruptHandler();

}  // namespace recase
