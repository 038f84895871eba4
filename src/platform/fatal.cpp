#include "platform/fatal.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/descriptor_io.h"

namespace recase {

int errorCodeFor(int errnoValue, FileOp op) {
  switch (errnoValue) {
    case ENOENT:  // no such file; when creating, it is the directory that is missing
      return op == FileOp::OpenWrite ? 3 : 2;
    case ENOTDIR:       // a directory part of the path is a file
    case ENAMETOOLONG:  // the path names no place that can exist
    case ELOOP:         // symbolic links that never end
      return 3;
    case EMFILE:  // too many open files, in this process
    case ENFILE:  // or in the system
      return 4;
    case EACCES:  // no permission
    case EPERM:   // operation not permitted
    case EISDIR:  // a directory where a file was wanted
    case ETXTBSY:
      return 5;
    case ENOSPC:  // disk full
    case EDQUOT:  // quota used up
    case EFBIG:   // file too large
      return 101;
    case EROFS:  // read-only file system: the write-protected disk
      return 150;
    case EIO:  // general failure of the device
    default:
      return 162;
  }
}

std::string fatalReport(int code, FailPlace place) {
  char text[48];
  std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.\r\n", code % 1000,
                static_cast<unsigned>(place.segment), static_cast<unsigned>(place.offset));
  return text;
}

void failRun(int code, FailPlace place) { failRun(code, place, {}); }

void failRun(int code, FailPlace place, std::string_view words) {
#ifdef RECASE_FUZZ
  (void)words;
  throw RunFailure{code, place};
#else
  // When a write fails, nowhere is left to report to.
  writeAll(STDERR_FILENO, fatalReport(code, place));
  if (!words.empty()) writeAll(STDERR_FILENO, std::string(words) + "\r\n");
  ::_exit(code);
#endif
}

}  // namespace recase
