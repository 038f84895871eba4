#include "platform/replace_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "platform/descriptor_io.h"
#include "platform/fatal.h"
#include "platform/interrupt.h"
#include "platform/resource_limits.h"

namespace recase {
namespace {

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

std::int64_t nsOf(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// True when `path` holds `bytes`, read through a link nowhere.
bool holdsBytes(int directory, const std::string& path, std::string_view bytes) {
  const int fd = ::openat(directory, path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  std::vector<char> now;
  std::size_t size = 0;
  ReadToEnd how;
  how.knownSize = static_cast<long long>(bytes.size());
  const int error = readToEnd(fd, now, size, 0, how);
  ::close(fd);
  return error == 0 && std::string_view(now.data(), size) == bytes;
}

// Keeps Ctrl-C, SIGTERM and SIGHUP from this thread while it lives: for a step that none may
// come in the middle of, and for a wait that may be long (a sync), so that a signal goes to a
// thread that can take it at once.
class StopSignalsBlocked {
 public:
  StopSignalsBlocked() {
    if (stopSignalsBlockedHere()) return;  // as most threads of a run that replaces files
    changed_ = true;
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGHUP);
    ::pthread_sigmask(SIG_BLOCK, &stop, &before_);
  }
  ~StopSignalsBlocked() {
    if (changed_) ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }
  StopSignalsBlocked(const StopSignalsBlocked&) = delete;
  StopSignalsBlocked& operator=(const StopSignalsBlocked&) = delete;

 private:
  bool changed_ = false;
  sigset_t before_;
};

// The names of the extended attributes of `name` in `directory`, the link itself where it is
// one, as flistxattr gives them; -1 with ENOSYS where the system cannot say so.
ssize_t listNamesAt(int directory, const char* name, char* list, std::size_t size) {
#if defined(__linux__) && (defined(__x86_64__) || defined(__aarch64__))
  constexpr long kListXattrAt = 465;  // the same number on every architecture
  return static_cast<ssize_t>(
      ::syscall(kListXattrAt, directory, name, AT_SYMLINK_NOFOLLOW, list, size));
#else
  (void)directory, (void)name, (void)list, (void)size;
  errno = ENOSYS;
  return -1;
#endif
}

int closeFd(int fd) {
  if (::close(fd) != 0 && errno != EINTR) return errno;
  return 0;
}

// Gives the new file `fd` the extended attributes of `target` in `directory` (its access list
// among them, which is the attribute system.posix_acl_access), those the new file does not have
// already (as a label that the system gives every new file). Returns 0, or the errno of the
// first that cannot be read or kept.
int copyAttributes(int directory, const std::string& target, int fd) {
  std::vector<char> names(1024);
  ssize_t listed = -1;
  int old = -1;
  // Most files have none: their names are asked for in the directory, without opening the file,
  // where the system can (since Linux 6.13).
  static std::atomic<bool> listsInDirectory{true};
  if (listsInDirectory.load(std::memory_order_relaxed)) {
    while ((listed = listNamesAt(directory, target.c_str(), names.data(), names.size())) < 0) {
      if (errno != ERANGE) break;
      const ssize_t needed = listNamesAt(directory, target.c_str(), nullptr, 0);
      if (needed < 0) break;
      names.resize(static_cast<std::size_t>(needed) + 1);
    }
    if (listed < 0 && (errno == ENOSYS || errno == EPERM)) {
      listsInDirectory.store(false, std::memory_order_relaxed);
    } else if (listed == 0 || (listed < 0 && errno == ENOTSUP)) {
      return 0;  // none to keep
    } else if (listed < 0) {
      return errno;
    }
  }
  if (listed != 0) {
    old = ::openat(directory, target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (old < 0) return errno;
  }
  int error = 0;
  while (listed < 0 && (listed = ::flistxattr(old, names.data(), names.size())) < 0) {
    if (errno != ERANGE) break;
    const ssize_t needed = ::flistxattr(old, nullptr, 0);
    if (needed < 0) break;
    names.resize(static_cast<std::size_t>(needed) + 1);
  }
  if (listed < 0 && errno != ENOTSUP && errno != ENOSYS) error = errno;  // else it keeps none
  std::vector<char> value, present;
  for (std::size_t at = 0;
       error == 0 && at < static_cast<std::size_t>(std::max<ssize_t>(listed, 0));) {
    const char* name = names.data() + at;
    at += std::strlen(name) + 1;
    const ssize_t size = ::fgetxattr(old, name, nullptr, 0);
    if (size < 0) {
      error = errno;
      break;
    }
    value.resize(static_cast<std::size_t>(size) + 1);
    const ssize_t got = ::fgetxattr(old, name, value.data(), value.size());
    if (got < 0) {
      error = errno;
      break;
    }
    present.resize(value.size());
    const ssize_t has = ::fgetxattr(fd, name, present.data(), present.size());
    if (has == got && std::memcmp(present.data(), value.data(), static_cast<std::size_t>(got)) == 0)
      continue;
    if (::fsetxattr(fd, name, value.data(), static_cast<std::size_t>(got), 0) != 0) error = errno;
  }
  if (old >= 0) ::close(old);
  return error;
}

}  // namespace

NewFile::~NewFile() { discard(); }

int NewFile::create(int directory, const std::string& target, const KeptFacts& kept) {
  discard();
  const std::string dir = directoryOf(target);
  const mode_t mode = kept.existed ? static_cast<mode_t>(kept.mode & 0777) : 0666;
  // Ctrl-C (nor SIGTERM, SIGHUP) must not come between the making of the new file and its
  // naming for removal.
  std::optional<StopSignalsBlocked> blocked(std::in_place);
  // After a stop none is made, as its removal at the stop (see deferInterrupts) has been.
  int error = interruptRequested() ? ECANCELED : 0;
  for (int attempt = 0; fd_ < 0 && error == 0; ++attempt) {
    name_ = dir + ".recase-" + std::to_string(processIds().pid) + "-" +
            std::to_string(temporaryCount.fetch_add(1));
    fd_ = openTemporaryFile(directory, name_.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode, slot_);
    if (fd_ < 0 && (errno != EEXIST || attempt == 100)) {
      error = errno;
      break;
    }
  }
  blocked.reset();
  if (fd_ < 0) {
    name_.clear();
    return error;
  }
  target_ = target;
  directory_ = directory;
  if (!kept.existed) return 0;
  // Only root may give a file away; anyone else keeps the group where they belong to it.
  if (::fchown(fd_, kept.owner, kept.group) != 0) {
    [[maybe_unused]] const int groupKept = ::fchown(fd_, static_cast<uid_t>(-1), kept.group);
  }
  // The bits that the making could not give (the set-id and sticky bits, those the umask
  // takes away) are set after the owner, whose change would clear the set-id ones.
  if ((kept.mode & ~0777u) != 0 || (kept.mode & processUmask()) != 0) {
    if (::fchmod(fd_, static_cast<mode_t>(kept.mode & 07777)) != 0) error = errno;
  }
  // The access list after the bits, whose change would change its mask.
  if (error == 0) error = copyAttributes(directory, target, fd_);
  if (error != 0) discard();
  return error;
}

int NewFile::closeWritten() {
  if (fd_ < 0) return name_.empty() ? EBADF : 0;
  const int error = closeFd(fd_);
  fd_ = -1;
  if (error != 0) discard();
  return error;
}

int NewFile::commit(bool durable, const ReadFile* unchanged, std::string_view unchangedBytes) {
  if (fd_ < 0 && name_.empty()) return EBADF;
  int error = 0;
  if (durable && fd_ >= 0 && ::fsync(fd_) != 0) error = errno;
  if (fd_ >= 0) {
    const int closeError = closeFd(fd_);
    fd_ = -1;
    if (error == 0) error = closeError;
  }
  if (error == 0 && unchanged != nullptr) {
    // A file changed since it was read would lose that change.
    struct stat now {};
    if (::fstatat(directory_, target_.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
      error = errno;
    else if (nsOf(now.st_mtim) != unchanged->modifiedNs ||
             nsOf(now.st_ctim) != unchanged->changedNs ||
             static_cast<std::int64_t>(now.st_size) != unchanged->statSize ||
             static_cast<std::uint64_t>(now.st_ino) != unchanged->inode ||
             static_cast<std::uint64_t>(now.st_dev) != unchanged->device)
      error = ESTALE;
    else if (!unchanged->timesCanTell && !holdsBytes(directory_, target_, unchangedBytes))
      error = ESTALE;
  }
  if (error == 0 && ::renameat(directory_, name_.c_str(), directory_, target_.c_str()) != 0)
    error = errno;
  if (error != 0) {
    discard();
    return error;
  }
  releaseTemporaryFile(slot_);
  slot_ = -1;
  name_.clear();
  return 0;
}

void NewFile::startWriting(std::uint64_t device) {
  if (fd_ < 0) return;
  // A file system in memory (tmpfs, ramfs) has no disk to start on; asked once per thread and
  // device.
  thread_local std::uint64_t knownDevice = ~std::uint64_t{0};
  thread_local bool inMemory = false;
  if (device != knownDevice) {
    struct statfs system {};
    inMemory = ::fstatfs(fd_, &system) == 0 &&
               (system.f_type == TMPFS_MAGIC || system.f_type == RAMFS_MAGIC);
    knownDevice = device;
  }
  if (inMemory) return;
  [[maybe_unused]] const int started = ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
}

void NewFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!name_.empty()) ::unlinkat(directory_, name_.c_str(), 0);
  name_.clear();
  releaseTemporaryFile(slot_);
  slot_ = -1;
}

bool isNewFileName(std::string_view name) {
  constexpr std::string_view kPrefix = ".recase-";
  if (!name.starts_with(kPrefix)) return false;
  name.remove_prefix(kPrefix.size());
  const std::size_t dash = name.find('-');
  auto digits = [](std::string_view part) {
    return !part.empty() && part.size() <= 19 &&
           part.find_first_not_of("0123456789") == std::string_view::npos;
  };
  return dash != std::string_view::npos && digits(name.substr(0, dash)) &&
         digits(name.substr(dash + 1));
}

bool removeStaleNewFile(const std::string& path, std::size_t trusted) {
  const std::size_t slash = path.rfind('/');
  const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  if (!isNewFileName(name)) return false;
  const long long pid = std::stoll(name.substr(8, name.find('-', 8) - 8));
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max() || pid == processIds().pid) return false;
  if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) return false;  // it runs
  // Looked at and removed in its directory, reached as the walk reached it.
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const FileDescriptor directory(openDirectoryBelow(dir, trusted, O_PATH));
  if (directory.get() < 0) return false;
  struct stat info {};
  if (::fstatat(directory.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(info.st_mode) || info.st_uid != processIds().user)
    return false;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  if (now.tv_sec - info.st_mtim.tv_sec < 60) return false;
  return ::unlinkat(directory.get(), name.c_str(), 0) == 0;
}

void prepareReplacing() {
  processUmask();
  processIds();
}

int replaceFile(std::string_view path, const ReadFile& old, std::string_view oldBytes,
                std::string_view bytes, bool (*keepGoing)()) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return ENOENT;
  NewFile file;
  const KeptFacts kept{true, old.mode, old.owner, old.group};
  const bool inDirectory = old.directory.get() >= 0;
  if (const int error = file.create(inDirectory ? old.directory.get() : AT_FDCWD,
                                    inDirectory ? old.name : std::string(path), kept);
      error != 0)
    return error;
  if (const int error = writeAll(file.fd(), bytes, keepGoing); error != 0) return error;
  if (keepGoing != nullptr && !keepGoing()) return ECANCELED;
  return file.commit(false, &old, oldBytes);
}

// A new file waiting for its batch, written and closed, with what its check before the rename
// needs.
struct ReplaceBatch::Waiting {
  SharedDirectory directory;  // of the file, taken over from its ReadFile
  ReadFile stamp;             // the file's stamp as it was read, without its bytes
  std::string bytes;          // as read, when the times cannot tell a change
  NewFile file;
  Settled settled;
};

namespace {

// As many new files as may wait at once for `workers` threads that make them: each waiting one
// holds its directory's descriptor, within the process's limit on open files and beside what the
// threads have open, and a slot of holdTemporaryFile.
std::size_t batchSize(std::size_t workers) {
  rlimit files{};
  std::size_t open = 1024;
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
    open = static_cast<std::size_t>(files.rlim_cur);
  const std::size_t spare = 64 + 4 * workers;
  const std::size_t slots = static_cast<std::size_t>(kTemporarySlots) / 2;
  const std::size_t size = open > spare ? (open - spare) / 2 : 1;
  return std::clamp<std::size_t>(std::min(size, slots > workers ? slots - workers : 1), 1, 512);
}

// A descriptor of the directory `directory` (-1: the current one) that syncfs takes.
FileDescriptor syncable(int directory) {
  return FileDescriptor(
      ::openat(directory < 0 ? AT_FDCWD : directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

int syncFileSystem(int fd) {
  if (fd < 0) return errno;
  // A stop during the sync, which can wait long for a busy disk, is taken by another thread.
  const StopSignalsBlocked blocked;
  return ::syncfs(fd) == 0 ? 0 : errno;
}

}  // namespace

ReplaceBatch::ReplaceBatch(std::size_t workers)
    : size_(batchSize(workers)), target_(std::min<std::size_t>(16, size_)) {}

ReplaceBatch::~ReplaceBatch() {
  for (const std::unique_ptr<Waiting>& waiting : waiting_) waiting->file.discard();
  for (const std::unique_ptr<Waiting>& waiting : synced_) waiting->file.discard();
}

void ReplaceBatch::add(std::string_view path, ReadFile& old, std::string_view oldBytes,
                       std::string_view bytes, bool (*keepGoing)(), Settled settled) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return settled(ENOENT);
  auto waiting = std::make_unique<Waiting>();
  waiting->settled = std::move(settled);
  ReadFile& stamp = waiting->stamp;
  stamp.modifiedNs = old.modifiedNs;
  stamp.changedNs = old.changedNs;
  stamp.statSize = old.statSize;
  stamp.device = old.device;
  stamp.inode = old.inode;
  stamp.timesCanTell = old.timesCanTell;
  if (!old.timesCanTell) waiting->bytes = oldBytes;
  const bool inDirectory = old.directory.get() >= 0;
  if (inDirectory) waiting->directory = std::move(old.directory);
  const KeptFacts kept{true, old.mode, old.owner, old.group};
  NewFile& file = waiting->file;
  int error = file.create(inDirectory ? waiting->directory.get() : AT_FDCWD,
                          inDirectory ? old.name : std::string(path), kept);
  if (error == 0) error = writeAll(file.fd(), bytes, keepGoing);
  if (error == 0 && keepGoing != nullptr && !keepGoing()) error = ECANCELED;
  if (error == 0) {
    // On its way to the disk now, so that the batch's sync has less to wait for.
    file.startWriting(stamp.device);
    error = file.closeWritten();
  }
  if (error != 0) {
    file.discard();
    return waiting->settled(error != 0 && keepGoing != nullptr && !keepGoing() ? ECANCELED : error);
  }
  Batch full;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    waiting_.push_back(std::move(waiting));
    if (waiting_.size() >= target_) {
      full.swap(waiting_);
      target_ = std::min(2 * target_, size_);
    }
  }
  // Given up halfway, the files of a batch would be left unsettled.
  const AllocationFailuresEndTheRun endHere;
  if (!full.empty()) sync(std::move(full));
  // A few renames for each file added, so that they go on beside the conversions, as many
  // threads renaming in one directory at once would wait for each other.
  renameSynced(keepGoing, 4);
}

void ReplaceBatch::commit(bool (*keepGoing)()) {
  syncWaiting();
  renameSynced(keepGoing);
}

void ReplaceBatch::syncWaiting() {
  const AllocationFailuresEndTheRun endHere;
  Batch batch;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    batch.swap(waiting_);
  }
  if (!batch.empty()) sync(std::move(batch));
}

void ReplaceBatch::discard() {
  const AllocationFailuresEndTheRun endHere;
  Batch batch;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    batch.swap(waiting_);
    for (std::unique_ptr<Waiting>& waiting : synced_) batch.push_back(std::move(waiting));
    synced_.clear();
  }
  for (const std::unique_ptr<Waiting>& waiting : batch) {
    waiting->file.discard();
    waiting->settled(ECANCELED);
  }
}

void ReplaceBatch::sync(Batch batch) {
  // One sync of each file system the batch's files lie on (most often one) writes all their
  // bytes in one journal commit, where a sync of each file would wait for one commit each.
  std::map<std::uint64_t, int> errors;
  for (const std::unique_ptr<Waiting>& waiting : batch) {
    if (errors.count(waiting->stamp.device) != 0) continue;
    errors[waiting->stamp.device] = syncFileSystem(syncable(waiting->directory.get()).get());
  }
  Batch good;
  good.reserve(batch.size());
  for (std::unique_ptr<Waiting>& waiting : batch) {
    if (const int error = errors[waiting->stamp.device]; error != 0) {
      waiting->file.discard();
      waiting->settled(error);
    } else {
      good.push_back(std::move(waiting));
    }
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  for (std::unique_ptr<Waiting>& waiting : good) synced_.push_back(std::move(waiting));
}

void ReplaceBatch::renameSynced(bool (*keepGoing)(), std::size_t most) {
  const AllocationFailuresEndTheRun endHere;
  // Taken a few at a time, so that the threads meet less often on the lock.
  constexpr std::size_t kTaken = 4;
  std::unique_ptr<Waiting> taken[kTaken];
  for (std::size_t renamed = 0; renamed < most; ++renamed) {
    const std::size_t next = renamed % kTaken;
    if (next == 0) {
      const std::lock_guard<std::mutex> lock(mutex_);
      for (std::size_t at = 0; at < kTaken && renamed + at < most && !synced_.empty(); ++at) {
        taken[at] = std::move(synced_.front());
        synced_.pop_front();
      }
    }
    if (taken[next] == nullptr) return;
    const std::unique_ptr<Waiting> waiting = std::move(taken[next]);
    int error = keepGoing != nullptr && !keepGoing() ? ECANCELED : 0;
    if (error == 0) error = waiting->file.commit(false, &waiting->stamp, waiting->bytes);
    // Stopped meanwhile, the new file may be gone already (see deferInterrupts).
    if (error != 0 && keepGoing != nullptr && !keepGoing()) error = ECANCELED;
    if (error != 0) {
      waiting->file.discard();
    } else if (const std::uint64_t device = waiting->stamp.device;
               lastRenamedOn_.load(std::memory_order_acquire) != device) {
      const std::lock_guard<std::mutex> lock(fileSystemsMutex_);
      if (renamedOn_.count(device) == 0)
        renamedOn_.emplace(device, syncable(waiting->directory.get()));
      lastRenamedOn_.store(device, std::memory_order_release);
    }
    waiting->settled(error);
  }
}

void ReplaceBatch::syncDirectories() {
  const std::lock_guard<std::mutex> lock(fileSystemsMutex_);
  for (const auto& [device, fd] : renamedOn_)
    [[maybe_unused]] const int synced = syncFileSystem(fd.get());
  renamedOn_.clear();
  lastRenamedOn_.store(~std::uint64_t{0}, std::memory_order_release);
}

}  // namespace recase
