#include "platform/resource_limits.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <new>

#include "platform/fail_places.h"
#include "platform/fatal.h"

namespace recase {
namespace {

thread_local int allocationFailuresThrow = 0;

std::atomic_flag reported = ATOMIC_FLAG_INIT;

void onNoMemory() {
  if (allocationFailuresThrow > 0) throw std::bad_alloc();
  // One thread reports and ends the run; another that fails meanwhile waits for the end.
  if (reported.test_and_set()) {
    for (;;) ::pause();
  }
  // The report takes no memory at all: memory given back here may lie in another thread's
  // arena, out of this one's reach.
  failRunWithoutMemory(kOutOfMemoryPlace);
}

// The main thread's stack grows as it is used, and under a limit on the address space a growth
// that finds the space taken ends the process with SIGSEGV: as when the report of 203 is written
// from deeper than the run had gone on that thread. Its first part is taken now, while there is
// room; the other threads' stacks are taken whole when they start.
[[gnu::noinline]] void takeMainStack() {
  volatile char room[128 * 1024];
  for (std::size_t at = 0; at < sizeof room; at += 1024) room[at] = 0;
}

}  // namespace

void installLimitHandlers() {
  ::signal(SIGXFSZ, SIG_IGN);
  std::set_new_handler(onNoMemory);
  takeMainStack();
}

AllocationFailuresThrow::AllocationFailuresThrow() { ++allocationFailuresThrow; }

AllocationFailuresThrow::~AllocationFailuresThrow() { --allocationFailuresThrow; }

AllocationFailuresEndTheRun::AllocationFailuresEndTheRun() : outer_(allocationFailuresThrow) {
  allocationFailuresThrow = 0;
}

AllocationFailuresEndTheRun::~AllocationFailuresEndTheRun() { allocationFailuresThrow = outer_; }

}  // namespace recase
