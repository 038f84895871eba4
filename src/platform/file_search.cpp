#include "platform/file_search.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace recase {
namespace {

// The current directory's real path, or empty.
std::string currentDirectory() {
  std::vector<char> buffer(4096);
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) return buffer.data();
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
}

// True when `path` names an entry that is no directory (a link too, wherever it leads).
bool isFileEntry(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

}  // namespace

std::string findUpward(std::string_view fileName) { return findUpwardFrom(fileName, ""); }

std::string findUpwardFrom(std::string_view fileName, std::string_view start) {
  std::string dir = start.empty() ? currentDirectory() : std::string(start);
  if (dir.empty() || dir.front() != '/') return {};  // "(unreachable)/..." names no directory
  for (;;) {
    const std::string prefix = dir == "/" ? "" : dir;
    const std::string candidate = prefix + "/" + std::string(fileName);
    // The first one there is, whether it can be read or not: passed over, an unreadable one would
    // let one further up (or none) decide the options unseen.
    if (isFileEntry(candidate)) return candidate;
    // The root of a repository ends the search, as a file above it belongs to no file of it.
    struct stat info {};
    if (::lstat((prefix + "/.git").c_str(), &info) == 0) return {};
    if (dir == "/") return {};
    const std::size_t slash = dir.rfind('/');
    dir = slash == 0 ? "/" : dir.substr(0, slash);
  }
}

std::string fileInDirectory(std::string_view fileName, std::string_view dir, std::string_view probe,
                            bool& repositoryRoot) {
  // A relative name is looked up from the current directory, not part by part from the root.
  const std::string prefix = probe.empty() ? "." : probe == "/" ? "" : std::string(probe);
  struct stat info {};
  repositoryRoot = ::lstat((prefix + "/.git").c_str(), &info) == 0;
  if (!isFileEntry(prefix + "/" + std::string(fileName))) return {};
  return (dir == "/" ? "" : std::string(dir)) + "/" + std::string(fileName);
}

ProjectFileRead readProjectFile(const std::string& path, std::size_t limit) {
  ProjectFileRead read;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP) {
      read.distrust = "a symbolic link";
    } else {
      read.error = errno;
    }
    return read;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    read.error = errno;
  } else if (!S_ISREG(info.st_mode)) {
    read.distrust = "not a regular file";
  } else if ((info.st_mode & S_IWOTH) != 0 ||
             (info.st_uid != ::geteuid() && (info.st_mode & S_IWGRP) != 0)) {
    read.distrust = "other users may write it";
  } else if (info.st_uid != ::geteuid() && info.st_uid != 0) {
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    struct stat dirInfo {};
    if (::stat(dir.c_str(), &dirInfo) != 0 || (dirInfo.st_mode & (S_IWGRP | S_IWOTH)) != 0 ||
        (dirInfo.st_uid != info.st_uid && dirInfo.st_uid != ::geteuid() && dirInfo.st_uid != 0))
      read.distrust = "another user's, in a directory that others may write";
  }
  if (read.error == 0 && read.distrust.empty()) {
    // One byte past the limit tells a file that is too long.
    read.bytes.resize(limit + 1);
    std::size_t size = 0;
    while (size < read.bytes.size()) {
      const ssize_t n = ::read(fd, read.bytes.data() + size, read.bytes.size() - size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        read.error = errno;
        break;
      }
      if (n == 0) break;
      size += static_cast<std::size_t>(n);
    }
    read.bytes.resize(size);
    if (size > limit) {
      read.tooLarge = true;
      read.bytes.clear();
    }
  }
  ::close(fd);
  return read;
}

}  // namespace recase
