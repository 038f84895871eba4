/*
 * Turns poll, read and write into calls that end only in progress, end of input or a real error.
 * Both loops try the system call first and poll only after EAGAIN.
 */
#include "platform/descriptor_io.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace recase {
namespace {

constexpr std::size_t kWritePiece = 4 * 1024 * 1024;  // keepGoing is asked between pieces

}  // namespace

void waitUntilReady(int fd, bool forWriting) {
  pollfd ready{fd, static_cast<short>(forWriting ? POLLOUT : POLLIN), 0};
  // No timeout: an error or hang-up also ends the wait, and the caller's retried call reports it.
  while (::poll(&ready, 1, -1) < 0 && errno == EINTR) {
  }
}

ssize_t readSome(int fd, char* into, std::size_t room) {
  for (;;) {
    const ssize_t n = ::read(fd, into, room);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    waitUntilReady(fd, false);  // a non-blocking descriptor with nothing yet
  }
}

int writeAll(int fd, std::string_view bytes, bool (*keepGoing)()) {
  while (!bytes.empty()) {
    // Asked again after EINTR and after each wait too; bytes already written stay written.
    if (keepGoing != nullptr && !keepGoing()) return ECANCELED;
    const std::size_t piece = std::min(kWritePiece, bytes.size());
    const ssize_t n = ::write(fd, bytes.data(), piece);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      waitUntilReady(fd, true);
      continue;
    }
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace recase
