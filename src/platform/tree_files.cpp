#include "platform/tree_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace recase {
namespace {

constexpr std::size_t kFirstBlock = 64 * 1024;        // when the size is not known beforehand
constexpr std::size_t kWritePiece = 4 * 1024 * 1024;  // keepGoing is asked between pieces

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

std::int64_t modifiedNsOf(const struct stat& info) {
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

int closeFd(int fd) {
  if (::close(fd) != 0 && errno != EINTR) return errno;
  return 0;
}

int writeAllTo(int fd, std::string_view bytes, bool (*keepGoing)()) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    if (keepGoing != nullptr && !keepGoing()) return ECANCELED;
    const std::size_t piece = std::min(kWritePiece, bytes.size() - done);
    const ssize_t n = ::write(fd, bytes.data() + done, piece);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

std::atomic<unsigned long> temporaryCount{0};

// Who the process is, asked once.
struct ProcessIds {
  pid_t pid = ::getpid();
  uid_t user = ::geteuid();
  gid_t group = ::getegid();
};
const ProcessIds& processIds() {
  static const ProcessIds ids;
  return ids;
}

// The process's umask, read once (reading it means setting it, so it is read before any thread
// could create a file).
mode_t processUmask() {
  static const mode_t mask = [] {
    const mode_t m = ::umask(022);
    ::umask(m);
    return m;
  }();
  return mask;
}

// The directory part of `path` with its final "/", or "" for the current directory.
std::string directoryOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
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

ReadFile readFileWhole(std::string_view path, bool regularOnly) {
  ReadFile file;
  int fd = STDIN_FILENO;
  const bool standardInput = path == "-";
  if (!standardInput) {
    if (!namesAFile(path)) {
      file.error = ENOENT;
      return file;
    }
    const std::string name(path);
    // Without waiting, so that a FIFO found in a tree does not hold the run up; a link is not
    // followed when it is to be replaced, since the rename would put a file in its place.
    const int flags = O_RDONLY | O_CLOEXEC | (regularOnly ? O_NOFOLLOW | O_NONBLOCK : 0);
    fd = ::open(name.c_str(), flags);
    if (fd < 0) {
      file.error = errno;
      if (regularOnly && errno == ELOOP) {
        file.kind = EntryKind::Symlink;
        file.error = 0;
      }
      return file;
    }
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    file.error = errno;
    if (!standardInput) closeFd(fd);
    return file;
  }
  file.kind = kindOf(info.st_mode);
  file.links = static_cast<std::uint64_t>(info.st_nlink);
  file.mode = static_cast<std::uint32_t>(info.st_mode & 07777);
  file.owner = info.st_uid;
  file.group = info.st_gid;
  file.modifiedNs = modifiedNsOf(info);
  file.device = static_cast<std::uint64_t>(info.st_dev);
  file.inode = static_cast<std::uint64_t>(info.st_ino);
  if (file.kind == EntryKind::Directory || (regularOnly && file.kind != EntryKind::Regular)) {
    if (file.kind == EntryKind::Directory) file.error = EISDIR;
    if (!standardInput) closeFd(fd);
    return file;
  }
  // A regular file is read into a block of its size and one byte more, so that the read that
  // finds its end needs no larger block; anything else in blocks that double.
  std::size_t room =
      S_ISREG(info.st_mode) ? static_cast<std::size_t>(info.st_size) + 1 : kFirstBlock;
  file.bytes.resize(room + kReadSlack);
  for (;;) {
    if (file.size == room) {
      room *= 2;
      file.bytes.resize(room + kReadSlack);
    }
    const ssize_t n = ::read(fd, file.bytes.data() + file.size, room - file.size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      file.error = errno;
      break;
    }
    if (n == 0) break;
    file.size += static_cast<std::size_t>(n);
    // A regular file read up to its size needs no further read to find its end.
    if (S_ISREG(info.st_mode) && file.size == room - 1) break;
  }
  if (!standardInput) {
    const int closeError = closeFd(fd);
    if (file.error == 0) file.error = closeError;
  }
  file.bytes.resize(file.size + kReadSlack);
  return file;
}

bool mayWrite(std::string_view path, const ReadFile& read) {
  if (!namesAFile(path)) return false;
  // The common answers need no call: root may write any file, and so may an owner with the write
  // bit (no access list restricts the owner).
  const uid_t user = processIds().user;
  if (user == 0 || (user == read.owner && (read.mode & S_IWUSR) != 0)) return true;
  const std::string name(path);
  return ::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) == 0;
}

int replaceFile(std::string_view path, const ReadFile& old, std::string_view bytes,
                bool (*keepGoing)()) {
  if (!namesAFile(path)) return ENOENT;
  const std::string name(path);
  // The new file's name begins with ".", so that a walk of the tree passes it over; it is made
  // with the file's permission bits where the umask lets them through, else they are set after.
  const std::string dir = directoryOf(path);
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temporary = dir + ".recase-" + std::to_string(processIds().pid) + "-" +
                std::to_string(temporaryCount.fetch_add(1));
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                static_cast<mode_t>(old.mode & 0777));
    if (fd < 0 && (errno != EEXIST || attempt > 100)) return errno;
  }
  int error = 0;
  // Where the owner cannot be kept (only root may give a file away), the new file is the user's;
  // the group is kept where the user belongs to it.
  if (old.owner != processIds().user || old.group != processIds().group) {
    if (::fchown(fd, old.owner, old.group) != 0) {
      [[maybe_unused]] const int groupKept = ::fchown(fd, static_cast<uid_t>(-1), old.group);
    }
  }
  if ((old.mode & ~0777u) != 0 || (old.mode & processUmask()) != 0) {
    if (::fchmod(fd, static_cast<mode_t>(old.mode)) != 0) error = errno;
  }
  if (error == 0) error = writeAllTo(fd, bytes, keepGoing);
  const int closeError = closeFd(fd);
  if (error == 0) error = closeError;
  if (error == 0 && keepGoing != nullptr && !keepGoing()) error = ECANCELED;
  if (error == 0) {
    // A file changed since it was read would lose that change.
    struct stat now {};
    if (::lstat(name.c_str(), &now) != 0)
      error = errno;
    else if (modifiedNsOf(now) != old.modifiedNs ||
             static_cast<std::uint64_t>(now.st_ino) != old.inode ||
             static_cast<std::uint64_t>(now.st_dev) != old.device)
      error = ESTALE;
  }
  if (error == 0 && ::rename(temporary.c_str(), name.c_str()) != 0) error = errno;
  if (error != 0) ::unlink(temporary.c_str());
  return error;
}

void prepareReplacing() {
  processUmask();
  processIds();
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

std::string errorText(int error) {
  char text[256];
  // The GNU strerror_r gives a pointer to the text, which need not be `text`.
  return std::string(::strerror_r(error, text, sizeof text));
}

bool regularFileIdentity(std::string_view name, std::uint64_t& device, std::uint64_t& inode) {
  struct stat info {};
  if (name.empty()) {
    if (::fstat(STDOUT_FILENO, &info) != 0) return false;
  } else {
    if (!namesAFile(name)) return false;
    const std::string path(name);
    if (::stat(path.c_str(), &info) != 0) return false;
  }
  if (!S_ISREG(info.st_mode)) return false;
  device = static_cast<std::uint64_t>(info.st_dev);
  inode = static_cast<std::uint64_t>(info.st_ino);
  return true;
}

void writeToStandardError(std::string_view bytes) { writeAllTo(STDERR_FILENO, bytes, nullptr); }

bool standardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }
bool standardInputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

}  // namespace recase
