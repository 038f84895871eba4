#include "platform/fatal.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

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

void failRun(int code, FailPlace place) {
#ifdef RECASE_FUZZ
  throw RunFailure{code, place};
#else
  const std::string report = fatalReport(code, place);
  std::size_t done = 0;
  while (done < report.size()) {
    const ssize_t n = ::write(STDERR_FILENO, report.data() + done, report.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {  // non-blocking and full
      pollfd ready{STDOUT_FILENO, POLLOUT, 0};
      ::poll(&ready, 1, -1);
      continue;
    }
    if (n <= 0) break;  // nowhere left to report to
    done += static_cast<std::size_t>(n);
  }
  ::_exit(code);
#endif
}

}  // namespace recase
