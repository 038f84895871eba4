// Reading and writing a descriptor whole, through interruptions and non-blocking mode: the one
// read loop and the one write loop of the program.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace recase {

// Waits until `fd` can be read (or, `forWriting`, written) without failing with EAGAIN, as a
// descriptor in non-blocking mode does while it has nothing to read or no room to write.
void waitUntilReady(int fd, bool forWriting);

// Reads once from `fd` into `into`, at most `room` bytes: again after EINTR, and after EAGAIN
// once `fd` has bytes (so a non-blocking descriptor reads as a blocking one does). Returns the
// count read, 0 at the end, or -1 with the reason in errno.
ssize_t readSome(int fd, char* into, std::size_t room);

// How readToEnd goes.
struct ReadToEnd {
  // The size of the regular file being read, or -1 when it is not known (a pipe, a terminal, a
  // device): a known size is read into a block of that size and one byte more, so that no larger
  // block is needed, and the read that fills it up to the size ends it; else the block starts at
  // 64 KiB and doubles.
  long long knownSize = -1;
  bool stopAtCtrlZ = false;  // the first 0x1A ends the text (nothing from it on is kept)
};

// Reads `fd` up to its end into `bytes` (a vector of char of any allocator, whose block is
// taken again when large enough), which then holds `size` bytes of text and `slack` zero bytes
// more, so that a reader may load a few words past any place in the text. Returns 0, or the errno
// of the read that failed (then `size` bytes were read before it). No memory for the bytes throws
// as the allocator does.
template <typename Bytes>
int readToEnd(int fd, Bytes& bytes, std::size_t& size, std::size_t slack, ReadToEnd how) {
  constexpr std::size_t kFirstBlock = 64 * 1024;
  const bool sizeKnown = how.knownSize >= 0;
  std::size_t room = sizeKnown ? static_cast<std::size_t>(how.knownSize) + 1 : kFirstBlock;
  size = 0;
  // A block too small for the first read is not copied as it grows.
  if (bytes.capacity() < room + slack) bytes.clear();
  bytes.resize(room + slack);
  int error = 0;
  for (;;) {
    if (size == room) {
      room *= 2;
      bytes.resize(room + slack);
    }
    const ssize_t n = readSome(fd, bytes.data() + size, room - size);
    if (n < 0) {
      error = errno;
      break;
    }
    if (n == 0) break;
    const char* fresh = bytes.data() + size;
    size += static_cast<std::size_t>(n);
    if (how.stopAtCtrlZ) {
      if (const void* ctrlZ = std::memchr(fresh, '\x1A', static_cast<std::size_t>(n))) {
        size = static_cast<std::size_t>(static_cast<const char*>(ctrlZ) - bytes.data());
        break;
      }
    }
    // A regular file read up to its size needs no further read to find its end.
    if (sizeKnown && size == room - 1) break;
  }
  bytes.resize(size + slack);
  // Zero, whatever a block taken again held there.
  if (slack != 0) std::memset(bytes.data() + size, 0, slack);
  return error;
}

// Writes all of `bytes` to `fd`: again after EINTR, and after EAGAIN once `fd` has room.
// `keepGoing`, when given, is asked before each piece of at most 4 MiB; when it says no, the
// writing stops with ECANCELED. Returns 0 when all is written, or the errno of the write that
// failed; a write that takes nothing (as on a full device that does not say so) gives ENOSPC.
int writeAll(int fd, std::string_view bytes, bool (*keepGoing)() = nullptr);

}  // namespace recase
