#include "platform/interrupt.h"

#include <signal.h>
#include <unistd.h>

namespace recase {
namespace {

void onInterrupt(int) { ::_exit(kInterruptStatus); }

}  // namespace

void installInterruptHandler() {
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
}

}  // namespace recase
