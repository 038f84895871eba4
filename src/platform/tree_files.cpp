#include "platform/tree_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

int listDirectory(std::string_view path, std::vector<DirectoryEntry>& entries) {
  if (!namesAFile(path)) return ENOENT;
  const std::string name(path);
  DIR* dir = ::opendir(name.c_str());
  if (dir == nullptr) return errno;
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
