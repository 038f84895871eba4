#include "platform/standard_streams.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/exit_status.h"

namespace recase {

void openClosedStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is `fd` itself, since those below it are open by now.
    const int opened = ::open("/dev/null", (fd == 0 ? O_RDONLY : O_WRONLY));
    if (opened == fd) continue;
    if (opened < 0 || ::dup2(opened, fd) != fd) ::_exit(kErrorGeneralFailure);
    ::close(opened);
  }
}

void ignoreBrokenPipes() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGPIPE, &action, nullptr);
}

}  // namespace recase
