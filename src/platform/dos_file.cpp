#include "platform/dos_file.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/fail_places.h"

namespace recase {
namespace {

constexpr std::size_t kBlockBytes = InputFile::kBlockBytes;
constexpr std::size_t kFirstBytes = 16 * 1024;  // a buffer's size before the file goes on

// Whether the directory that would hold `path` is there. Opening a file says ENOENT both for a
// missing file and for a missing directory on the way to it; only the first is "file not found".
bool parentDirectoryExists(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return true;  // the current directory
  const std::string dir = slash == 0 ? std::string("/") : path.substr(0, slash);
  struct stat info {};
  return ::stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Opens the file that `name` names. A name holding a NUL byte names no file (the system would
// take only the bytes before it, which name another one): it fails as not found.
int openName(std::string_view name, int flags, mode_t mode = 0) {
  if (name.find('\0') != std::string_view::npos) {
    errno = ENOENT;
    return -1;
  }
  const std::string path(name);
  return ::open(path.c_str(), flags, mode);
}

// The regular file that a file replacing `name` whole takes the place of: `name` itself, or the
// file a symbolic link `name` leads to, by a path that names that same file (so the link stays);
// `name` too when nothing is there yet. Empty for anything else (a device, a directory, a link
// that leads nowhere or to no such path), which is written in place.
std::string replacedPath(const std::string& name) {
  struct stat info {};
  if (::lstat(name.c_str(), &info) != 0) return errno == ENOENT ? name : std::string();
  if (S_ISREG(info.st_mode)) return name;
  if (!S_ISLNK(info.st_mode) || ::stat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return {};
  char* const real = ::realpath(name.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string path(real);
  std::free(real);
  struct stat same {};
  if (::stat(path.c_str(), &same) != 0 || same.st_dev != info.st_dev || same.st_ino != info.st_ino)
    return {};
  return path;
}

}  // namespace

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

bool fileExists(std::string_view name) {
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

void writeStandardError(std::string_view line) {
  writeAll(STDERR_FILENO, std::string(line) + "\r\n");  // when it fails, there is nowhere to say so
}

InputFile::InputFile(std::string_view name, TextMode mode, FailPlace place, std::size_t blockBytes)
    : mode_(mode),
      name_(name),
      place_(place),
      buffer_(std::min(blockBytes, kFirstBytes) + kReadableSlack),
      capacity_(std::min(blockBytes, kFirstBytes)),
      blockBytes_(blockBytes) {
  if (name.empty()) {
    fd_ = STDIN_FILENO;
    return;
  }
  fd_ = openForReading(name, place_);
  ownsFd_ = true;
}

InputFile::~InputFile() {
  if (ownsFd_ && fd_ >= 0) ::close(fd_);
}

bool InputFile::fill() {
  if (physicalEnd_) return false;
  if (begin_ == end_) {  // all taken: a whole block fits again
    begin_ = end_ = 0;
    stopKnown_ = {};
    noLineEndBefore_ = 0;
  }
  if (end_ == capacity_) {
    if (capacity_ < blockBytes_) {  // the file goes on: the buffer grows to its block
      capacity_ = std::min(2 * capacity_, blockBytes_);
      buffer_.resize(capacity_ + kReadableSlack);
    } else if (begin_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
      for (std::size_t& known : stopKnown_) known = known > begin_ ? known - begin_ : 0;
      noLineEndBefore_ = noLineEndBefore_ > begin_ ? noLineEndBefore_ - begin_ : 0;
      end_ -= begin_;
      begin_ = 0;
    } else {
      capacity_ *= 2;  // one line fills the whole buffer
      buffer_.resize(capacity_ + kReadableSlack);
    }
  }
  if (flushBeforeWaiting_ != nullptr && !canReadWithoutWaiting()) flushBeforeWaiting_->flush();
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_.data() + end_, capacity_ - end_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {  // a non-blocking descriptor
      waitUntilReady(fd_, false);
      continue;
    }
    if (n < 0) failFile(FileOp::Read, name_, errno, place_);
    if (n == 0) {
      physicalEnd_ = true;
      return false;
    }
    end_ += static_cast<std::size_t>(n);
    return true;
  }
}

bool InputFile::atEnd() {
  if (logicalEnd_) return true;
  if (begin_ == end_ && !fill()) return true;
  if (mode_ != TextMode::Unix && buffer_[begin_] == kCtrlZ) logicalEnd_ = true;
  return logicalEnd_;
}

std::size_t InputFile::nextByteFrom(int kind, char byte, std::size_t from) {
  std::size_t& known = stopKnown_[kind];
  if (known < from) known = from;
  if (known >= end_) return end_;  // none up to the end of the buffered bytes
  if (buffer_[known] == byte) return known;
  // No such byte lies between `from` and `known`: search on from there, once over each byte.
  const void* hit = std::memchr(buffer_.data() + known, byte, end_ - known);
  known = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - buffer_.data()) : end_;
  return known;
}

std::size_t InputFile::findLineStop() {
  std::size_t stop = nextByteFrom(kStopCr, '\r', begin_);
  if (mode_ != TextMode::Dos) stop = std::min(stop, nextByteFrom(kStopLf, '\n', begin_));
  if (mode_ != TextMode::Unix) stop = std::min(stop, nextByteFrom(kStopCtrlZ, kCtrlZ, begin_));
  return stop;
}

std::string_view InputFile::lineEndAt(std::size_t offset) {
  const char byte = buffer_[begin_ + offset];
  if (byte == kCtrlZ) {
    logicalEnd_ = true;
    return {};
  }
  if (byte == '\n') return {buffer_.data() + begin_ + offset, 1};
  // A CR: a LF right after it belongs to the line end, even when it comes in the next block.
  if (begin_ + offset + 1 == end_) fill();
  const bool withLf = begin_ + offset + 1 < end_ && buffer_[begin_ + offset + 1] == '\n';
  return {buffer_.data() + begin_ + offset, withLf ? 2u : 1u};
}

bool InputFile::nextLine(std::span<char>& line, std::string_view& lineEnd) {
  line = {};
  lineEnd = {};
  if (atEnd()) return false;
  for (;;) {
    const std::size_t stop = findLineStop();
    if (stop < end_) {
      const std::size_t length = stop - begin_;
      lineEnd = lineEndAt(length);
      line = {buffer_.data() + begin_, length};
      begin_ += length + lineEnd.size();
      return true;
    }
    if (!fill()) {
      line = {buffer_.data() + begin_, end_ - begin_};
      begin_ = end_;
      return true;  // an unfinished last line, not empty since atEnd() was false
    }
  }
}

std::size_t BlockReader::lastLineEnd() {
  const std::size_t from = std::max(begin_, noLineEndBefore_);
  // What follows the last line end holds none, but for the last byte: a CR there may yet be
  // joined by its LF, so it is searched again next time.
  noLineEndBefore_ = end_ > from ? end_ - 1 : from;
  if (end_ <= from) return begin_;
  const char* base = buffer_.data();
  std::size_t stop = begin_;
  // A CR followed by a buffered byte ends a line for good, together with a LF right after it.
  if (end_ - from >= 2) {
    if (const void* cr = ::memrchr(base + from, '\r', end_ - 1 - from)) {
      const auto at = static_cast<std::size_t>(static_cast<const char*>(cr) - base);
      stop = at + (base[at + 1] == '\n' ? 2 : 1);
    }
  }
  // Outside DOS text a LF ends a line wherever it stands.
  if (mode_ != TextMode::Dos) {
    if (const void* lf = ::memrchr(base + from, '\n', end_ - from))
      stop = std::max(stop, static_cast<std::size_t>(static_cast<const char*>(lf) - base) + 1);
  }
  return stop;
}

void BlockReader::exchangeBuffer(std::vector<char>& other) {
  if (other.size() < buffer_.size()) other.resize(buffer_.size());
  std::memcpy(other.data(), buffer_.data() + begin_, end_ - begin_);
  for (std::size_t& known : stopKnown_) known = known > begin_ ? known - begin_ : 0;
  noLineEndBefore_ = noLineEndBefore_ > begin_ ? noLineEndBefore_ - begin_ : 0;
  end_ -= begin_;
  begin_ = 0;
  capacity_ = other.size() - kReadableSlack;
  buffer_.swap(other);
}

bool BlockReader::nextLines(std::span<char>& text, const std::array<bool, 256>* cutAfter) {
  text = {};
  if (atEnd()) return false;
  for (;;) {
    if (mode_ != TextMode::Unix) {
      const std::size_t ctrlZ = nextByteFrom(kStopCtrlZ, kCtrlZ, begin_);
      if (ctrlZ < end_) {  // the file ends there; the line before it may be unfinished
        text = {buffer_.data() + begin_, ctrlZ - begin_};
        begin_ = ctrlZ;
        logicalEnd_ = true;
        return true;  // not empty, since atEnd() was false
      }
    }
    std::size_t stop = lastLineEnd();
    if (stop == begin_ && cutAfter != nullptr && begin_ == 0 && end_ == capacity_ &&
        capacity_ >= blockBytes_) {
      // The buffer is full of one line: it goes in parts rather than growing the buffer.
      for (std::size_t at = end_; at > begin_ && stop == begin_; --at) {
        const char byte = buffer_[at - 1];
        if ((*cutAfter)[static_cast<unsigned char>(byte)] && byte != '\r' && byte != '\n' &&
            byte != kCtrlZ)
          stop = at;
      }
    }
    if (stop > begin_) {
      text = {buffer_.data() + begin_, stop - begin_};
      begin_ = stop;
      return true;
    }
    if (!fill()) {
      text = {buffer_.data() + begin_, end_ - begin_};
      begin_ = end_;
      return true;  // an unfinished last line, not empty since atEnd() was false
    }
  }
}

bool LineReader::takeLine(char* kept, std::size_t capacity, std::size_t& keptSize) {
  keptSize = 0;
  if (atEnd()) return false;
  for (;;) {
    const std::size_t stop = findLineStop();
    const std::size_t length = stop - begin_;
    const std::size_t keep = std::min(length, capacity - keptSize);
    if (keep > 0) std::memcpy(kept + keptSize, buffer_.data() + begin_, keep);
    keptSize += keep;
    begin_ += length;  // the bytes are copied or passed over, so the buffer never grows here
    if (stop < end_) {
      begin_ += lineEndAt(0).size();
      return true;
    }
    if (!fill()) return true;  // an unfinished last line
  }
}

bool InputFile::canReadWithoutWaiting() const {
  pollfd ready{fd_, POLLIN, 0};
  for (;;) {
    const int n = ::poll(&ready, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    return n != 0;  // a failure is left for the read to report
  }
}

bool InputFile::readsRegularFile() const {
  struct stat status {};
  return ::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode);
}

void InputFile::close() {
  if (ownsFd_ && fd_ >= 0) {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) failFile(FileOp::Close, name_, errno, place_);
  }
}

OutputFile::OutputFile(std::string_view name, FailPlace place, WriteMode mode)
    : name_(name), place_(place) {
  if (name.empty()) {
    fd_ = STDOUT_FILENO;
    return;
  }
  ownsFd_ = true;
  if (mode == WriteMode::ReplaceWhole && name.find('\0') == std::string_view::npos) {
    if (const std::string target = replacedPath(std::string(name)); !target.empty()) {
      openReplacing(target);
      return;
    }
  }
  fd_ = openName(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) failFile(FileOp::OpenWrite, name_, errno, place_);
}

void OutputFile::openReplacing(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  const std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
  const std::string prefix = target.substr(0, nameAt) + "." + target.substr(nameAt) + "." +
                             std::to_string(::getpid()) + ".";
  struct stat old {};
  const bool hadFile = ::stat(target.c_str(), &old) == 0;
  // Ctrl-C (nor SIGTERM, SIGHUP) must not come between the making of the new file and its
  // naming for removal.
  sigset_t interrupt, before;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  sigaddset(&interrupt, SIGTERM);
  sigaddset(&interrupt, SIGHUP);
  ::pthread_sigmask(SIG_BLOCK, &interrupt, &before);
  for (int attempt = 0; fd_ < 0; ++attempt) {
    temporary_ = prefix + std::to_string(attempt);
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0 && (errno != EEXIST || attempt == 100)) break;
  }
  const int error = errno;
  if (fd_ >= 0) setTemporaryFile(temporary_.c_str());
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (fd_ < 0) {
    temporary_.clear();
    failFile(FileOp::OpenWrite, name_, error, place_);
  }
  target_ = target;
  if (hadFile) {
    // Only root may give a file away; anyone else keeps the group where they belong to it.
    if (::fchown(fd_, old.st_uid, old.st_gid) != 0) {
      [[maybe_unused]] const int groupKept = ::fchown(fd_, static_cast<uid_t>(-1), old.st_gid);
    }
    if (::fchmod(fd_, old.st_mode & 07777) != 0) failFile(FileOp::OpenWrite, name_, errno, place_);
  }
}

OutputFile::~OutputFile() {
  if (closed_) return;
  if (temporary_.empty()) {
    close();
    return;
  }
  ::close(fd_);
  ::unlink(temporary_.c_str());
  setTemporaryFile(nullptr);
}

void OutputFile::write(std::string_view bytes) {
  if (bytes.empty()) return;
  if (bytes.size() >= kBlockBytes / 4) {  // large pieces go out without a copy
    flush();
    writeOut(bytes);
    return;
  }
  if (bytes.size() > buffer_.size() - used_ && buffer_.size() < kBlockBytes)
    buffer_.resize(
        std::min(kBlockBytes, std::max({2 * buffer_.size(), kFirstBytes, used_ + bytes.size()})));
  if (bytes.size() > buffer_.size() - used_) flush();
  std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

void OutputFile::writeLine(std::string_view line) {
  write(line);
  write("\r\n");
}

void OutputFile::flush() {
  writeOut({buffer_.data(), used_});
  used_ = 0;
}

void OutputFile::writeOut(std::string_view bytes) {
  if (const int error = writeAll(fd_, bytes); error != 0)
    failFile(FileOp::Write, name_, error, place_);
}

void OutputFile::close() {
  flush();
  closed_ = true;
  if (!temporary_.empty()) {
    // On the disk before its name: after a crash the name gives the old file or the new, whole.
    if (::fsync(fd_) != 0) failFile(FileOp::Close, name_, errno, place_);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) failFile(FileOp::Close, name_, errno, place_);
    if (::rename(temporary_.c_str(), target_.c_str()) != 0)
      failFile(FileOp::Close, name_, errno, place_);
    setTemporaryFile(nullptr);
    temporary_.clear();
    return;
  }
  if (ownsFd_ && fd_ >= 0) {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) failFile(FileOp::Close, name_, errno, place_);
  }
}

}  // namespace recase
