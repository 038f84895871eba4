#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace recase {
namespace {

constexpr std::size_t kFirstBlock = 64 * 1024;  // when the size is not known beforehand

// The place of a failure: the file's own place, its offset moved by the kind of operation, as
// InputFile reports it.
FailPlace placeFor(FailPlace file, FileOp op) {
  return {file.segment, static_cast<std::uint16_t>(file.offset + static_cast<int>(op))};
}

// Whether the directory that would hold `path` is there: opening says ENOENT both for a missing
// file and for a missing directory on the way to it, and only the first is "file not found".
bool parentDirectoryExists(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return true;  // the current directory
  const std::string dir = slash == 0 ? std::string("/") : path.substr(0, slash);
  struct stat info {};
  return ::stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Opens `name` for reading, or ends the run. A name holding a NUL byte names no file.
int openForReading(std::string_view name, FailPlace place) {
  const std::string path(name);
  int fd = -1;
  if (name.find('\0') == std::string_view::npos) {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } else {
    errno = ENOENT;
  }
  if (fd < 0) {
    const int error = errno == ENOENT && !parentDirectoryExists(path) ? ENOTDIR : errno;
    failRun(errorCodeFor(error, FileOp::OpenRead), placeFor(place, FileOp::OpenRead));
  }
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode))
    failRun(errorCodeFor(EISDIR, FileOp::OpenRead), placeFor(place, FileOp::OpenRead));
  return fd;
}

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
    if (n < 0) failRun(errorCodeFor(errno, FileOp::Read), placeFor(place, FileOp::Read));
    if (n == 0) break;
    const char* fresh = file.bytes.data() + file.size;
    file.size += static_cast<std::size_t>(n);
    if (const void* ctrlZ = std::memchr(fresh, '\x1A', static_cast<std::size_t>(n))) {
      file.size = static_cast<std::size_t>(static_cast<const char*>(ctrlZ) - file.bytes.data());
      break;
    }
  }
  if (!standardInput && ::close(fd) != 0 && errno != EINTR)
    failRun(errorCodeFor(errno, FileOp::Close), placeFor(place, FileOp::Close));
  file.bytes.resize(file.size + kWholeFileSlack);
  return file;
}

}  // namespace recase
