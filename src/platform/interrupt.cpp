#include "platform/interrupt.h"

#include <signal.h>
#include <unistd.h>

namespace recase {
namespace {

void onInterrupt(int) { ::_exit(kInterruptStatus); }

}  // namespace

void installInterruptHandler() {
  // A SIGINT that the parent chose to ignore (a shell does so for its background jobs) stays
  // ignored: Ctrl-C at the terminal is not meant for this process then.
  struct sigaction current {};
  if (::sigaction(SIGINT, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
}

}  // namespace recase
