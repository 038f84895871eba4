/*
 * Holds a file's bytes in anonymous memory that other code opens through its /proc name, and turns
 * a failed call or an unexpected exit code into an abort that the fuzzer records.
 */
#include "fuzz/fuzz_files.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace recase::fuzz {

MemFile::MemFile() : fd_(::memfd_create("recase-fuzz", MFD_CLOEXEC)) {
  if (fd_ < 0) fault("memfd_create failed");
  // The name leads to the file only while fd_ is open, and only within this process.
  name_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemFile::~MemFile() { ::close(fd_); }

void MemFile::set(std::string_view bytes) const {
  // Drops the old bytes first: three bytes set over ten would otherwise leave seven old ones
  // behind.
  if (::ftruncate(fd_, 0) != 0) fault("ftruncate failed");
  std::size_t done = 0;
  while (done < bytes.size()) {
    // A call may write fewer bytes than asked, so the loop goes on from `done`.
    const ssize_t n =
        ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n <= 0) fault("pwrite failed");
    done += static_cast<std::size_t>(n);
  }
}

std::string MemFile::get() const {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) fault("fstat failed");
  std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        ::pread(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    // Zero means the file ended before its reported size; going on would loop forever.
    if (n <= 0) fault("pread failed");
    done += static_cast<std::size_t>(n);
  }
  return bytes;
}

const std::string& missingFileName() {
  // Only numbers name entries there, so this name never opens; nothing is made for it.
  static const std::string name = "/proc/self/fd/no-such-file";
  return name;
}

void fault(const std::string& what) {
  std::fprintf(stderr, "\nFAULT: %s\n", what.c_str());
  std::abort();
}

void checkFailureCode(const RunFailure& failure, std::initializer_list<int> allowed,
                      std::string_view where) {
  for (const int code : allowed)
    if (failure.code == code) return;
  fault(std::string(where) + " ended with code " + std::to_string(failure.code));
}

}  // namespace recase::fuzz
