#include "platform/tree_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace recase {
namespace {

EntryKind kindOf(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::Regular;
  if (S_ISDIR(mode)) return EntryKind::Directory;
  if (S_ISLNK(mode)) return EntryKind::Symlink;
  return EntryKind::Other;
}

// A path holding a NUL byte names no file: the system would take only the bytes before it.
bool namesAFile(std::string_view path) {
  return !path.empty() && path.find('\0') == std::string_view::npos;
}

}  // namespace

int openDirectoryBelow(const std::string& dir, std::size_t trusted, int flags) {
  flags |= O_DIRECTORY | O_CLOEXEC;
  trusted = std::min(trusted, dir.size());
  const std::string named = trusted == 0 ? std::string(".") : dir.substr(0, trusted);
  const int base = ::open(named.c_str(), flags);
  std::size_t from = trusted;
  while (from < dir.size() && dir[from] == '/') ++from;
  if (base < 0 || from == dir.size()) return base;
  const std::string below = dir.substr(from);
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags);
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH;
  const long opened = ::syscall(SYS_openat2, base, below.c_str(), &how, sizeof how);
  if (opened >= 0 || (errno != ENOSYS && errno != EPERM)) {
    const int error = errno;
    ::close(base);
    errno = error;
    return static_cast<int>(opened);
  }
  // A kernel without openat2 (or a filter that forbids it): part by part, none of them a link.
  int at = base;
  for (std::size_t start = 0; start < below.size();) {
    std::size_t end = below.find('/', start);
    if (end == std::string::npos) end = below.size();
    const std::string part = below.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    const int next =
        part == ".." ? (errno = EXDEV, -1) : ::openat(at, part.c_str(), flags | O_NOFOLLOW);
    const int error = errno;
    ::close(at);
    if (next < 0) {
      errno = error;
      return -1;
    }
    at = next;
  }
  return at;
}

EntryFacts entryFacts(std::string_view path, bool followLinks) {
  EntryFacts facts;
  if (!namesAFile(path)) {
    facts.error = ENOENT;
    return facts;
  }
  const std::string name(path);
  struct stat info {};
  const int result = followLinks ? ::stat(name.c_str(), &info) : ::lstat(name.c_str(), &info);
  if (result != 0) {
    facts.error = errno;
    return facts;
  }
  facts.kind = kindOf(info.st_mode);
  return facts;
}

int listDirectory(std::string_view path, std::vector<DirectoryEntry>& entries,
                  std::size_t trusted) {
  if (!namesAFile(path)) return ENOENT;
  const int fd = openDirectoryBelow(std::string(path), trusted, O_RDONLY);
  if (fd < 0) return errno;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  const int dirFd = ::dirfd(dir);
  int error = 0;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    const std::string_view entryName(entry->d_name);
    if (entryName == "." || entryName == "..") continue;
    DirectoryEntry found{std::string(entryName), EntryKind::Other};
    switch (entry->d_type) {
      case DT_REG:
        found.kind = EntryKind::Regular;
        break;
      case DT_DIR:
        found.kind = EntryKind::Directory;
        break;
      case DT_LNK:
        found.kind = EntryKind::Symlink;
        break;
      case DT_UNKNOWN: {  // some file systems do not say: ask the entry itself
        struct stat info {};
        if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0)
          found.kind = kindOf(info.st_mode);
        break;
      }
      default:
        break;
    }
    entries.push_back(std::move(found));
  }
  ::closedir(dir);
  return error;
}

std::string realDirectory(std::string_view dir) {
  const std::string name = dir.empty() ? std::string(".") : std::string(dir);
  if (!namesAFile(name)) return {};
  char* real = ::realpath(name.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string path(real);
  std::free(real);
  return path;
}

}  // namespace recase
