#include "platform/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "platform/fatal.h"

namespace recase {
namespace {

std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void onInterrupt(int) {
  removeTemporaryFile();
  ::_exit(kInterruptStatus);
}
void onDeferredInterrupt(int) { interrupted.store(true); }

void handleInterrupts(void (*handler)(int)) {
  // A SIGINT that the parent chose to ignore (a shell does so for its background jobs) stays
  // ignored: Ctrl-C at the terminal is not meant for this process then.
  struct sigaction current {};
  if (::sigaction(SIGINT, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
}

}  // namespace

void installInterruptHandler() { handleInterrupts(onInterrupt); }

void deferInterrupts() { handleInterrupts(onDeferredInterrupt); }

bool interruptRequested() { return interrupted.load(); }

}  // namespace recase
