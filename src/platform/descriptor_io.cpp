/*
 * Loops over write until no bytes are left, sleeping in poll while a non-blocking descriptor is
 * full.
 */
#include "platform/descriptor_io.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace recase {

void waitUntilReady(int fd, bool forWriting) {
  pollfd ready{fd, static_cast<short>(forWriting ? POLLOUT : POLLIN), 0};
  // An error or hang-up also ends the wait, for the caller's next read or write to meet.
  while (::poll(&ready, 1, -1) < 0 && errno == EINTR) {
  }
}

int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      waitUntilReady(fd, true);
      continue;
    }
    if (n < 0) return errno;
    // Trying again here could loop forever, since no byte was taken.
    if (n == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace recase
