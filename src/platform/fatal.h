// The one place where a run ends on a file failure: the error code and the fatal report.
#pragma once

#include <fcntl.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/exit_status.h"

namespace recase {

// What was being done when the operating system said no; decides a few rows of the errno table.
enum class FileOp { OpenRead, OpenWrite, Read, Write, Close };

// The place named in the fatal report: a fixed number per call site, so that a failure reads
// the same in every run.
struct FailPlace {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
};

// The place of a failure of operation `op` on a file whose own place is `file`: its offset
// moved by the kind of operation.
FailPlace placeFor(FailPlace file, FileOp op);

// Error code for the errno of a failed file operation: 2 file not found, 3 path not found,
// 4 too many open files, 5 access denied, 101 disk full, 150 write-protected, 162 general
// failure. The table, with a comment on each row, is in fatal.cpp.
int errorCodeFor(int errnoValue, FileOp op);

// "Runtime error 005 at 0001:0010." CR LF
std::string fatalReport(int code, FailPlace place);

// The line that follows the report and says in words what failed, without its CR LF: the
// operation, the file and the system's reason, as in
// "recase: cannot create out/x.pas: No such file or directory". An empty `name` is standard
// input (for OpenRead and Read) or standard output; control bytes of a name show as "?".
std::string failureLine(FileOp op, std::string_view name, int errnoValue);
// The line for a code that no errno gave, such as "recase: out of memory" for 203.
std::string failureLine(int code);

// Writes the fatal report and then the failure line for `code` straight to standard error and
// ends the process with `code` at once; output still waiting in a buffer is lost. The temporary
// files of the run, if any, are removed first.
//
// In a fuzzing build (RECASE_FUZZ defined) it writes nothing and throws RunFailure instead, so
// that the fuzzer goes on with its next input and can check the code.
[[noreturn]] void failRun(int code, FailPlace place);

// Ends the run as failRun does, for operation `op` on the file `name` that failed with
// `errnoValue`: the code is errorCodeFor(errnoValue, op) unless `code` is given, the place
// placeFor(file, op), and the second line failureLine(op, name, errnoValue). A write to a pipe
// whose reader is gone (EPIPE) ends the process by SIGPIPE instead, without a report, once the
// temporary files are removed.
[[noreturn]] void failFile(FileOp op, std::string_view name, int errnoValue, FailPlace file);
[[noreturn]] void failFile(FileOp op, std::string_view name, int errnoValue, FailPlace file,
                           int code);

// As failRun(kErrorNoHeap, place), without taking any memory: for the end of a run whose heap
// has none left.
[[noreturn]] void failRunWithoutMemory(FailPlace place);

// As failRun, with `words` (when not empty) as the line after the report, saying what failed.
[[noreturn]] void failRun(int code, FailPlace place, std::string_view words);

// Names a temporary file of the run, which a failure (failRun) or Ctrl-C removes before the run
// ends, so that none is left behind. The path is copied; gives the slot to release it by, or -1
// when it is not kept (a path longer than the system takes, or more such files at once than
// there are slots: kTemporarySlots for paths shorter than 64 bytes, as a name in a directory, 64
// of them for longer ones).
// `path` is relative to the directory descriptor `directory` (AT_FDCWD: the current one), which
// must stay open until the slot is released.
int holdTemporaryFile(const char* path, int directory = AT_FDCWD);
inline constexpr int kTemporarySlots = 1024;

// Makes a temporary file as ::openat(directory, path, flags, mode) does (flags with O_CREAT)
// and names it for removal at once (the slot in `slot`, as holdTemporaryFile gives it), so that
// a failure that ends the run on another thread meanwhile cannot leave it behind. Gives the
// descriptor, or -1 with the reason in errno.
int openTemporaryFile(int directory, const char* path, int flags, unsigned mode, int& slot);

// The file of `slot` (from holdTemporaryFile; -1 does nothing) is no longer to be removed.
void releaseTemporaryFile(int slot);

// Removes the temporary files that holdTemporaryFile names; safe in a signal handler. Their slots
// stay taken until their owners release them.
void removeTemporaryFiles();

#ifdef RECASE_FUZZ
struct RunFailure {
  int code = 0;
  FailPlace place;
};
#endif

}  // namespace recase
