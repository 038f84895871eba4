#include "platform/output_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/descriptor_io.h"
#include "platform/name_probes.h"

namespace recase {
namespace {

constexpr std::size_t kBlockBytes = 256 * 1024;
constexpr std::size_t kFirstBytes = 16 * 1024;  // a buffer's size before the file goes on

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
  struct stat old {};
  KeptFacts kept;
  if (::stat(target.c_str(), &old) == 0)
    kept = {true, static_cast<std::uint32_t>(old.st_mode & 07777), old.st_uid, old.st_gid};
  if (const int error = replacing_.create(AT_FDCWD, target, kept); error != 0)
    failFile(FileOp::OpenWrite, name_, error, place_);
  fd_ = replacing_.fd();
}

OutputFile::~OutputFile() {
  if (closed_) return;
  if (replacing_.fd() < 0) close();
  // A replacing file not closed is removed by its own destructor, leaving the old one.
}

void OutputFile::widenPipe() {
  struct stat info {};
  if (fd_ < 0 || ::fstat(fd_, &info) != 0 || !S_ISFIFO(info.st_mode)) return;
  constexpr int kPipeBytes = 1 << 20;
  if (::fcntl(fd_, F_GETPIPE_SZ) < kPipeBytes) ::fcntl(fd_, F_SETPIPE_SZ, kPipeBytes);
  pipe_ = true;
}

bool OutputFile::handPages(const PageText& text, std::string_view bytes) {
  if (!pipe_ || !inOwnPages(text) || bytes.empty()) {
    write(bytes);
    return false;
  }
  flush();
  bool taken = false;
  while (!bytes.empty()) {
    iovec piece{const_cast<char*>(bytes.data()), bytes.size()};
    const ssize_t n = ::vmsplice(fd_, &piece, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A pipe that takes no pages (a non-blocking one that is full, or a system without
      // vmsplice): the rest as a copy, and every later text too.
      pipe_ = false;
      writeOut(bytes);
      break;
    }
    taken = true;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return taken;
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
  if (replacing_.fd() >= 0) {
    // On the disk before its name: after a crash the name gives the old file or the new, whole.
    fd_ = -1;
    if (const int error = replacing_.commit(true); error != 0)
      failFile(FileOp::Close, name_, error, place_);
    return;
  }
  if (ownsFd_ && fd_ >= 0) {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) failFile(FileOp::Close, name_, errno, place_);
  }
}

}  // namespace recase
