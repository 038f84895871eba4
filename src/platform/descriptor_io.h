// Writing to a descriptor whole, through interruptions and non-blocking mode.
#pragma once

#include <string_view>

namespace recase {

// Waits until `fd` can be read (or, `forWriting`, written) without failing with EAGAIN, as a
// descriptor in non-blocking mode does while it has nothing to read or no room to write.
void waitUntilReady(int fd, bool forWriting);

// Writes all of `bytes` to `fd`: again after EINTR, and after EAGAIN once `fd` has room.
// Returns 0 when all is written, or the errno of the write that failed; a write that takes
// nothing (as on a full device that does not say so) gives ENOSPC.
int writeAll(int fd, std::string_view bytes);

}  // namespace recase
