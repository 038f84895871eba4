/*
 * Reads a named file or standard input whole into one buffer, closes only what it opened, and
 * hands read and close errors to failFile.
 */
#include "platform/whole_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/descriptor_io.h"
#include "platform/name_probes.h"

namespace recase {

WholeFile readWholeFile(std::string_view name, FailPlace place, bool stopAtCtrlZ) {
  const bool standardInput = name.empty();
  const int fd = standardInput ? STDIN_FILENO : openForReading(name, place);
  ReadToEnd how;
  how.stopAtCtrlZ = stopAtCtrlZ;
  struct stat info {};
  // Only a regular file's st_size is its length; a pipe or terminal leaves knownSize unset.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) how.knownSize = info.st_size;
  WholeFile file;
  if (const int error = readToEnd(fd, file.bytes, file.size, kWholeFileSlack, how); error != 0)
    failFile(FileOp::Read, name, error, place);
  if (!standardInput && ::close(fd) != 0 && errno != EINTR)
    failFile(FileOp::Close, name, errno, place);
  return file;
}

}  // namespace recase
