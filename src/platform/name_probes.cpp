#include "platform/name_probes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/fail_places.h"

namespace recase {
namespace {

// Whether the directory that would hold `path` is there. Opening a file says ENOENT both for a
// missing file and for a missing directory on the way to it; only the first is "file not found".
bool parentDirectoryExists(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return true;  // the current directory
  const std::string dir = slash == 0 ? std::string("/") : path.substr(0, slash);
  struct stat info {};
  return ::stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

int openName(std::string_view name, int flags, unsigned mode) {
  if (name.find('\0') != std::string_view::npos) {
    errno = ENOENT;
    return -1;
  }
  const std::string path(name);
  return ::open(path.c_str(), flags, static_cast<mode_t>(mode));
}

int openForReading(std::string_view name, FailPlace place) {
  const int fd = openName(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    // The code tells a missing directory (3) from a missing file (2); the system's reason is
    // the same for both.
    const int codeErrno =
        error == ENOENT && !parentDirectoryExists(std::string(name)) ? ENOTDIR : error;
    failFile(FileOp::OpenRead, name, error, place, errorCodeFor(codeErrno, FileOp::OpenRead));
  }
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode))
    failFile(FileOp::OpenRead, name, EISDIR, place);
  return fd;
}

bool opensForReading(std::string_view name) {
  if (name.empty()) return false;
  const int fd = openName(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  const bool isFile = ::fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode);
  if (::close(fd) != 0 && errno != EINTR) failFile(FileOp::Close, name, errno, kFileExistsPlace);
  return isFile;
}

bool nameExists(std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return false;
  const std::string path(name);
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

bool sameRegularFile(std::string_view inputName, std::string_view outputName) {
  auto statOf = [](std::string_view name, int standardFd, struct stat& info) {
    if (name.empty()) return ::fstat(standardFd, &info) == 0;
    if (name.find('\0') != std::string_view::npos) return false;  // no file has such a name
    const std::string path(name);
    return ::stat(path.c_str(), &info) == 0;
  };
  struct stat in {
  }, out{};
  if (!statOf(inputName, STDIN_FILENO, in) || !statOf(outputName, STDOUT_FILENO, out)) return false;
  return S_ISREG(in.st_mode) && S_ISREG(out.st_mode) && in.st_dev == out.st_dev &&
         in.st_ino == out.st_ino;
}

bool regularFileIdentity(std::string_view name, std::uint64_t& device, std::uint64_t& inode) {
  struct stat info {};
  if (name.empty()) {
    if (::fstat(STDOUT_FILENO, &info) != 0) return false;
  } else {
    if (name.find('\0') != std::string_view::npos) return false;
    const std::string path(name);
    if (::stat(path.c_str(), &info) != 0) return false;
  }
  if (!S_ISREG(info.st_mode)) return false;
  device = static_cast<std::uint64_t>(info.st_dev);
  inode = static_cast<std::uint64_t>(info.st_ino);
  return true;
}

}  // namespace recase
