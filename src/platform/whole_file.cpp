#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/dos_file.h"

namespace recase {
namespace {

constexpr std::size_t kFirstBlock = 64 * 1024;  // when the size is not known beforehand

}  // namespace

WholeFile readWholeFile(std::string_view name, FailPlace place) {
  const bool standardInput = name.empty();
  const int fd = standardInput ? STDIN_FILENO : openForReading(name, place);
  // A regular file is read into a block of its size and one byte more, so that the read that
  // finds its end needs no larger block; anything else in blocks that double.
  std::size_t room = kFirstBlock;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
    room = static_cast<std::size_t>(info.st_size) + 1;
  WholeFile file;
  file.bytes.resize(room + kWholeFileSlack);
  for (;;) {
    if (file.size == room) {
      room *= 2;
      file.bytes.resize(room + kWholeFileSlack);
    }
    const ssize_t n = ::read(fd, file.bytes.data() + file.size, room - file.size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {  // a non-blocking descriptor
      waitUntilReady(fd, false);
      continue;
    }
    if (n < 0) failFile(FileOp::Read, name, errno, place);
    if (n == 0) break;
    const char* fresh = file.bytes.data() + file.size;
    file.size += static_cast<std::size_t>(n);
    if (const void* ctrlZ = std::memchr(fresh, '\x1A', static_cast<std::size_t>(n))) {
      file.size = static_cast<std::size_t>(static_cast<const char*>(ctrlZ) - file.bytes.data());
      break;
    }
  }
  if (!standardInput && ::close(fd) != 0 && errno != EINTR)
    failFile(FileOp::Close, name, errno, place);
  file.bytes.resize(file.size + kWholeFileSlack);
  return file;
}

}  // namespace recase
