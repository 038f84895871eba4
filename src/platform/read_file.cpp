#include "platform/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/descriptor_io.h"

namespace recase {
namespace {

EntryKind kindOf(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::Regular;
  if (S_ISDIR(mode)) return EntryKind::Directory;
  if (S_ISLNK(mode)) return EntryKind::Symlink;
  return EntryKind::Other;
}

std::int64_t nsOf(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// The step of the clock that stamps the files' times (the kernel's coarse clock), with room to
// spare.
std::int64_t clockStepNs() {
  static const std::int64_t step = [] {
    timespec resolution{};
    if (::clock_getres(CLOCK_REALTIME_COARSE, &resolution) != 0) return std::int64_t{100000000};
    return std::max<std::int64_t>(2 * nsOf(resolution), 10000000);
  }();
  return step;
}

int closeFd(int fd) {
  if (::close(fd) != 0 && errno != EINTR) return errno;
  return 0;
}

}  // namespace

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

ReadFile readFileWhole(std::string_view path, ReadRule rule, std::size_t trusted,
                       SharedDirectory directory, const ReadRoom& room) {
  ReadFile file;
  int fd = STDIN_FILENO;
  const bool standardInput = path == "-";
  if (!standardInput) {
    if (path.empty() || path.find('\0') != std::string_view::npos) {
      file.error = ENOENT;
      return file;
    }
    const std::string name(path);
    const bool walked = trusted < path.size();
    // Without waiting, so that a FIFO does not hold the run up; a link is not followed when the
    // file is to be replaced, since the rename would put a file in its place, nor below the
    // directory the user named.
    const int flags = O_RDONLY | O_CLOEXEC | (rule != ReadRule::AnyFile ? O_NONBLOCK : 0) |
                      (rule == ReadRule::RegularName || walked ? O_NOFOLLOW : 0);
    if (directory.get() >= 0) {  // in the directory the walk listed
      const std::size_t slash = name.rfind('/');
      file.name = name.substr(slash == std::string::npos ? 0 : slash + 1);
      file.directory = std::move(directory);
      fd = file.name.empty()
               ? (errno = EISDIR, -1)
               : ::openat(file.directory.get(), file.name.c_str(), flags | O_NOFOLLOW);
    } else if (rule == ReadRule::AnyFile && !walked) {
      fd = ::open(name.c_str(), flags);
    } else {
      // In its directory, held open: what is read there is replaced there.
      const std::size_t slash = name.rfind('/');
      const std::string dir = slash == std::string::npos ? "" : name.substr(0, slash + 1);
      file.name = name.substr(dir.size());
      file.directory = SharedDirectory(dir.empty()  ? openDirectoryBelow(".", 1, O_PATH)
                                       : dir == "/" ? openDirectoryBelow("/", 1, O_PATH)
                                                    : openDirectoryBelow(dir, trusted, O_PATH));
      fd = file.directory.get() < 0 || file.name.empty()
               ? (file.directory.get() < 0 ? -1 : (errno = EISDIR, -1))
               : ::openat(file.directory.get(), file.name.c_str(), flags);
    }
    if (fd < 0) {
      file.error = errno;
      if ((rule == ReadRule::RegularName || walked) && errno == ELOOP) {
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
  file.modifiedNs = nsOf(info.st_mtim);
  file.changedNs = nsOf(info.st_ctim);
  file.statSize = static_cast<std::int64_t>(info.st_size);
  file.device = static_cast<std::uint64_t>(info.st_dev);
  file.inode = static_cast<std::uint64_t>(info.st_ino);
  const bool regularOnly = rule != ReadRule::AnyFile && !standardInput;
  if (file.kind == EntryKind::Directory || (regularOnly && file.kind != EntryKind::Regular)) {
    if (file.kind == EntryKind::Directory) file.error = EISDIR;
    if (!standardInput) closeFd(fd);
    return file;
  }
  ReadToEnd how;
  if (S_ISREG(info.st_mode)) how.knownSize = info.st_size;
  if (room) file.bytes = room(how.knownSize > 0 ? static_cast<std::size_t>(how.knownSize) : 0);
  file.error = readToEnd(fd, file.bytes, file.size, kReadSlack, how);
  // Times without a part of a second come from a file system that keeps whole seconds (or two).
  const bool wholeSeconds = info.st_mtim.tv_nsec == 0 && info.st_ctim.tv_nsec == 0;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const std::int64_t step = wholeSeconds ? std::int64_t{2000000000} : clockStepNs();
  file.timesCanTell = nsOf(now) - std::max(file.modifiedNs, file.changedNs) >= step;
  if (!standardInput) {
    const int closeError = closeFd(fd);
    if (file.error == 0) file.error = closeError;
  }
  return file;
}

bool mayWrite(std::string_view path, const ReadFile& read) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return false;
  // The common answers need no call but one: root may write any file, and so may an owner with
  // the write bit (no access list restricts the owner).
  static const uid_t user = ::geteuid();  // the program never changes who it is
  if (user == 0 || (user == read.owner && (read.mode & S_IWUSR) != 0)) return true;
  if (read.directory.get() >= 0)
    return ::faccessat(read.directory.get(), read.name.c_str(), W_OK, AT_EACCESS) == 0;
  const std::string name(path);
  return ::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) == 0;
}

}  // namespace recase
