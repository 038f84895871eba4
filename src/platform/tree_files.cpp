#include "platform/tree_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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

std::atomic<std::size_t> heldDirectories{0};

// How many directories may be held at once: half of what the limit of open files leaves above
// 256 descriptors, which stay for the files being worked on, their new files and the rest.
std::size_t holdBound() {
  static const std::size_t bound = [] {
    constexpr std::size_t kMost = std::size_t{1} << 16;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::size_t{0};
    if (limit.rlim_cur == RLIM_INFINITY) return kMost;
    const auto soft = static_cast<std::size_t>(limit.rlim_cur);
    return soft > 256 ? std::min((soft - 256) / 2, kMost) : 0;
  }();
  return bound;
}

// The entries of the open directory `fd` but "." and "..", read straight from the system (a
// DIR would take a block of its own and a look at the directory). Returns 0 or the errno.
int readEntries(int fd, std::vector<DirectoryEntry>& entries) {
  alignas(dirent64) char block[32768];
  for (;;) {
    const ssize_t got = ::getdents64(fd, block, sizeof block);
    if (got < 0) return errno;
    if (got == 0) return 0;
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
      const auto* entry = reinterpret_cast<const dirent64*>(block + at);
      at += entry->d_reclen;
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
          if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0)
            found.kind = kindOf(info.st_mode);
          break;
        }
        default:
          break;
      }
      entries.push_back(std::move(found));
    }
  }
}

// Lists the directory opened as `fd` (-1: not opened, errno says why), then holds it in `held`
// or closes it.
int listOpened(int fd, std::vector<DirectoryEntry>& entries, SharedDirectory* held) {
  if (fd < 0) return errno;
  const int error = readEntries(fd, entries);
  if (held != nullptr && error == 0 && SharedDirectory::roomForMore()) {
    *held = SharedDirectory(fd);
  } else {
    ::close(fd);
  }
  return error;
}

}  // namespace

SharedDirectory::SharedDirectory(int fd) {
  if (fd < 0) return;
  held_ = std::make_shared<const Held>(fd);
  heldDirectories.fetch_add(1, std::memory_order_relaxed);
}

SharedDirectory::Held::~Held() {
  ::close(fd);
  heldDirectories.fetch_sub(1, std::memory_order_relaxed);
}

bool SharedDirectory::roomForMore() {
  return heldDirectories.load(std::memory_order_relaxed) < holdBound();
}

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

int listDirectory(std::string_view path, std::vector<DirectoryEntry>& entries, std::size_t trusted,
                  SharedDirectory* held) {
  if (!namesAFile(path)) return ENOENT;
  return listOpened(openDirectoryBelow(std::string(path), trusted, O_RDONLY), entries, held);
}

int listSubdirectory(const SharedDirectory& parent, const std::string& name,
                     std::vector<DirectoryEntry>& entries, SharedDirectory* held) {
  if (!namesAFile(name) || name.find('/') != std::string::npos) return ENOENT;
  const int fd =
      ::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // A link there is no directory to the system (ENOTDIR); it is told as a link, as when
    // opened by its path.
    const int error = errno;
    struct stat info {};
    if (error == ENOTDIR &&
        ::fstatat(parent.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(info.st_mode))
      return ELOOP;
    return error;
  }
  return listOpened(fd, entries, held);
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
