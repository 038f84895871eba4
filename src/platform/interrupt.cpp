#include "platform/interrupt.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "platform/fatal.h"

namespace recase {
namespace {

// The signal that came after deferInterrupts, or 0.
std::atomic<int> interrupted{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

// The signals that stop a run: Ctrl-C, and the requests to end of kill, timeout or a CI job
// cancelled (SIGTERM) and of a closed terminal (SIGHUP).
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Ends the process by `signalNumber` as its default action would (the parent sees that signal);
// safe in a signal handler.
void endBySignal(int signalNumber) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signalNumber, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signalNumber);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signalNumber);
  ::_exit(128 + signalNumber);
}

void onInterrupt(int signalNumber) {
  removeTemporaryFiles();
  if (signalNumber != SIGINT) endBySignal(signalNumber);
  ::_exit(kStatusInterrupted);
}
void onDeferredInterrupt(int signalNumber) {
  int none = 0;
  interrupted.compare_exchange_strong(none, signalNumber);
  // No new file is renamed from now on: each goes at once, not only once the syncs and files
  // under way are done (a sync can wait long for a busy disk), so that a kill meanwhile leaves
  // none behind. A rename that meets its file gone leaves the old one.
  removeTemporaryFiles();
}

void handleInterrupts(void (*handler)(int)) {
  for (const int signalNumber : kStopSignals) {
    // A signal that the parent chose to ignore stays ignored: a shell ignores SIGINT for its
    // background jobs, since Ctrl-C at the terminal is not meant for them, and nohup SIGHUP.
    struct sigaction current {};
    if (::sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
      continue;
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(signalNumber, &action, nullptr);
  }
}

}  // namespace

void installInterruptHandler() { handleInterrupts(onInterrupt); }

void deferInterrupts() {
  handleInterrupts(onDeferredInterrupt);
  // A thread that only waits for the signals takes them, at once, and every other thread (this
  // one, and those it starts from now on) keeps them blocked: a thread that waits for a busy
  // disk (a sync, a write held back) would take one only once its wait is over. Where no thread
  // can be started, any thread takes them.
  pthread_attr_t small;
  if (::pthread_attr_init(&small) != 0) return;
  ::pthread_attr_setstacksize(&small, 64 * 1024);
  ::pthread_attr_setdetachstate(&small, PTHREAD_CREATE_DETACHED);
  pthread_t waiter;
  const int started = ::pthread_create(
      &waiter, &small,
      [](void*) -> void* {
        for (;;) ::pause();
      },
      nullptr);
  ::pthread_attr_destroy(&small);
  if (started != 0) return;
  sigset_t stop;
  sigemptyset(&stop);
  for (const int signalNumber : kStopSignals) sigaddset(&stop, signalNumber);
  ::pthread_sigmask(SIG_BLOCK, &stop, nullptr);
}

bool stopSignalsBlockedHere() {
  // Only the yes is kept: a thread's mask may block them later (deferInterrupts), and unblocks
  // them only to end the process.
  thread_local bool blocked = false;
  if (blocked) return true;
  sigset_t now;
  if (::pthread_sigmask(SIG_BLOCK, nullptr, &now) != 0) return false;
  for (const int signalNumber : kStopSignals)
    if (sigismember(&now, signalNumber) != 1) return false;
  blocked = true;
  return true;
}

bool interruptRequested() { return interrupted.load() != 0; }

void endByDeferredSignal() {
  const int signalNumber = interrupted.load();
  if (signalNumber != 0 && signalNumber != SIGINT) endBySignal(signalNumber);
}

}  // namespace recase
