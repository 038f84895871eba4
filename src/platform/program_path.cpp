/*
 * Reads the target of the link /proc/self/exe, with a larger buffer each time until the whole path
 * fits.
 */
#include "platform/program_path.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/fail_places.h"
#include "platform/fatal.h"

namespace recase {

std::string programPath() {
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) {
      // Saved first, as building the message may change errno.
      const int error = errno;
      failRun(errorCodeFor(error, FileOp::OpenRead), kProgramPathPlace,
              std::string("recase: the program cannot find its own file: /proc/self/exe: ") +
                  std::strerror(error));
    }
    // readlink cuts a long target without an error, so 4096 bytes in a buffer of 4096 may be
    // incomplete and 8192 is tried.
    if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace recase
