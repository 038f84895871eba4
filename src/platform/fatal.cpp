#include "platform/fatal.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/descriptor_io.h"
#include "platform/resource_limits.h"

namespace recase {
namespace {

// A temporary file's slot: free, being filled, naming a file to remove, or being read to remove
// it (by a signal handler, on any thread; the slot is not given back meanwhile).
enum SlotState : int { kSlotFree = 0, kSlotFilling = 1, kSlotHeld = 2, kSlotRemoving = 3 };
// The slots' states apart from their paths, so that a look for a free one reads few pages. Most
// temporary files are named in their directory's descriptor, by a short name: the first
// kShortSlots slots hold such names, the rest (kTemporarySlots - kShortSlots) any path, so that
// the slots take little of the address space (which a limit on it counts).
constexpr int kShortSlots = kTemporarySlots - 64;
constexpr std::size_t kShortPath = 64;
std::atomic<int> slotStates[kTemporarySlots];
int slotDirectories[kTemporarySlots];  // what each slot's path is relative to
char shortPaths[kShortSlots][kShortPath];
char longPaths[kTemporarySlots - kShortSlots][PATH_MAX];
char* slotPath(int slot) {
  return slot < kShortSlots ? shortPaths[slot] : longPaths[slot - kShortSlots];
}
// No thread makes a temporary file that the end of a failed run would not remove: each counts
// itself among the makers while it makes and names one; the end says so first, then waits for
// the makers under way, and a maker that sees the end waits for the process to end, on
// temporaryMaking, which the end holds from then on. (A lock around each making made the
// threads of an in-place run wait for each other.)
std::atomic<int> temporaryMakers{0};
std::atomic<bool> temporaryEnd{false};
std::mutex temporaryMaking;

// The end of a failed run (not a signal handler): no temporary file is made from here on.
[[maybe_unused]] void removeTemporaryFilesAtTheEnd() {
  temporaryMaking.lock();  // never given back: the process ends
  temporaryEnd.store(true);
  while (temporaryMakers.load() != 0) ::sched_yield();
  removeTemporaryFiles();
}
static_assert(std::atomic<int>::is_always_lock_free, "read from a signal handler");

}  // namespace

int errorCodeFor(int errnoValue, FileOp op) {
  switch (errnoValue) {
    case ENOENT:  // no such file; when creating, it is the directory that is missing
      return op == FileOp::OpenWrite ? kErrorPathNotFound : kErrorFileNotFound;
    case ENOTDIR:       // a directory part of the path is a file
    case ENAMETOOLONG:  // the path names no place that can exist
    case ELOOP:         // symbolic links that never end
      return kErrorPathNotFound;
    case EMFILE:  // too many open files, in this process
    case ENFILE:  // or in the system
      return kErrorTooManyOpenFiles;
    case EACCES:  // no permission
    case EPERM:   // operation not permitted
    case EISDIR:  // a directory where a file was wanted
    case ETXTBSY:
      return kErrorAccessDenied;
    case ENOSPC:  // disk full
    case EDQUOT:  // quota used up
    case EFBIG:   // file too large
      return kErrorDiskFull;
    case EROFS:  // read-only file system: the write-protected disk
      return kErrorWriteProtected;
    case EIO:  // general failure of the device
    default:
      return kErrorGeneralFailure;
  }
}

FailPlace placeFor(FailPlace file, FileOp op) {
  return {file.segment, static_cast<std::uint16_t>(file.offset + static_cast<int>(op))};
}

std::string fatalReport(int code, FailPlace place) {
  char text[48];
  std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.\r\n", code % 1000,
                static_cast<unsigned>(place.segment), static_cast<unsigned>(place.offset));
  return text;
}

std::string failureLine(FileOp op, std::string_view name, int errnoValue) {
  const bool reading = op == FileOp::OpenRead || op == FileOp::Read;
  std::string shown;
  if (name.empty()) shown = reading ? "standard input" : "standard output";
  for (const char byte : name) {
    const auto b = static_cast<unsigned char>(byte);
    shown += b < 0x20 || b == 0x7F ? '?' : byte;  // the line stays one line
  }
  static constexpr const char* kVerbs[] = {"open", "create", "read", "write", "close"};
  return std::string("recase: cannot ") + kVerbs[static_cast<int>(op)] + " " + shown + ": " +
         std::strerror(errnoValue);
}

std::string failureLine(int code) {
  switch (code) {
    case kErrorFileNotFound:
      return "recase: file not found";
    case kErrorPathNotFound:
      return "recase: path not found";
    case kErrorTooManyOpenFiles:
      return "recase: too many open files";
    case kErrorAccessDenied:
      return "recase: access denied";
    case kErrorDiskFull:
      return "recase: disk full";
    case kErrorBadNumber:
      return "recase: a count in the compiled dictionary is not a number";
    case kErrorWriteProtected:
      return "recase: read-only file system";
    case kErrorNoHeap:
      return "recase: out of memory";
    default:
      return "recase: device failure " + std::to_string(code);
  }
}

namespace {

[[noreturn]] void endRun(int code, FailPlace place, const std::string& line) {
#ifdef RECASE_FUZZ
  (void)line;
  throw RunFailure{code, place};
#else
  // The report is made before the end holds the making of temporary files: an allocation that
  // fails while it is made ends the run with 203, which must find that lock free.
  std::string report;
  {
    const AllocationFailuresEndTheRun endHere;
    report = fatalReport(code, place) + line + "\r\n";
  }
  removeTemporaryFilesAtTheEnd();
  // When the report cannot be written, nowhere is left to report to; the status still tells.
  writeAll(STDERR_FILENO, report);
  ::_exit(code);
#endif
}

}  // namespace

void failRun(int code, FailPlace place) { endRun(code, place, failureLine(code)); }

void failRunWithoutMemory(FailPlace place) {
#ifdef RECASE_FUZZ
  throw RunFailure{kErrorNoHeap, place};
#else
  removeTemporaryFilesAtTheEnd();
  char text[96];
  const int n = std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.\r\n%s\r\n",
                              kErrorNoHeap, static_cast<unsigned>(place.segment),
                              static_cast<unsigned>(place.offset), "recase: out of memory");
  writeAll(STDERR_FILENO, std::string_view(text, n > 0 ? static_cast<std::size_t>(n) : 0));
  ::_exit(kErrorNoHeap);
#endif
}

void failRun(int code, FailPlace place, std::string_view words) {
  endRun(code, place, words.empty() ? failureLine(code) : std::string(words));
}

void failFile(FileOp op, std::string_view name, int errnoValue, FailPlace file) {
  failFile(op, name, errnoValue, file, errorCodeFor(errnoValue, op));
}

void failFile(FileOp op, std::string_view name, int errnoValue, FailPlace file, int code) {
#ifndef RECASE_FUZZ
  // The reader of the output is gone (`recase ... | head`): the run ends by SIGPIPE, as it did
  // before broken pipes were ignored, but with its new files removed.
  if (op == FileOp::Write && errnoValue == EPIPE) {
    removeTemporaryFilesAtTheEnd();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGPIPE, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(SIGPIPE);
    ::_exit(128 + SIGPIPE);
  }
#endif
  endRun(code, placeFor(file, op), failureLine(op, name, errnoValue));
}

int openTemporaryFile(int directory, const char* path, int flags, unsigned mode, int& slot) {
  temporaryMakers.fetch_add(1);
  if (temporaryEnd.load()) {
    temporaryMakers.fetch_sub(1);
    temporaryMaking.lock();  // the end holds it until the process is gone
  }
  const int fd = ::openat(directory, path, flags, static_cast<mode_t>(mode));
  const int error = errno;
  slot = fd >= 0 ? holdTemporaryFile(path, directory) : -1;
  temporaryMakers.fetch_sub(1);
  errno = error;
  return fd;
}

int holdTemporaryFile(const char* path, int directory) {
  if (path == nullptr || std::strlen(path) >= PATH_MAX) return -1;
  // A short path takes a short slot where one is free, else any; each look at the short ones
  // starts after the slot the last one took, and only a free slot is written to, so that
  // threads making files at once do not all try the same slots.
  static std::atomic<int> nextShort{0};
  const bool shortPath = std::strlen(path) < kShortPath;
  const int start = shortPath ? nextShort.load(std::memory_order_relaxed) % kShortSlots : 0;
  for (int step = shortPath ? 0 : kShortSlots; step < kTemporarySlots; ++step) {
    const int slot = step < kShortSlots ? (start + step) % kShortSlots : step;
    int expected = kSlotFree;
    if (slotStates[slot].load(std::memory_order_relaxed) != kSlotFree ||
        !slotStates[slot].compare_exchange_strong(expected, kSlotFilling))
      continue;
    if (slot < kShortSlots) nextShort.store(slot + 1, std::memory_order_relaxed);
    slotDirectories[slot] = directory;
    std::strcpy(slotPath(slot), path);
    slotStates[slot].store(kSlotHeld);
    return slot;
  }
  return -1;
}

void releaseTemporaryFile(int slot) {
  if (slot < 0 || slot >= kTemporarySlots) return;
  // While a removal reads the slot's path, on another thread, it waits for that.
  for (int expected = kSlotHeld; !slotStates[slot].compare_exchange_weak(expected, kSlotFree);
       expected = kSlotHeld) {
    if (expected != kSlotRemoving && expected != kSlotHeld) return;
    if (expected == kSlotRemoving) ::sched_yield();
  }
}

void removeTemporaryFiles() {
  for (int slot = 0; slot < kTemporarySlots; ++slot) {
    int expected = kSlotHeld;
    if (!slotStates[slot].compare_exchange_strong(expected, kSlotRemoving)) continue;
    ::unlinkat(slotDirectories[slot], slotPath(slot), 0);
    slotStates[slot].store(kSlotHeld);  // its owner gives it back, as a file removed
  }
}

}  // namespace recase
