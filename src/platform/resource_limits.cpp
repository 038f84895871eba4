#include "platform/resource_limits.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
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

}  // namespace

void installLimitHandlers() {
  ::signal(SIGXFSZ, SIG_IGN);
  std::set_new_handler(onNoMemory);
}

AllocationFailuresThrow::AllocationFailuresThrow() { ++allocationFailuresThrow; }

AllocationFailuresThrow::~AllocationFailuresThrow() { --allocationFailuresThrow; }

AllocationFailuresEndTheRun::AllocationFailuresEndTheRun() : outer_(allocationFailuresThrow) {
  allocationFailuresThrow = 0;
}

AllocationFailuresEndTheRun::~AllocationFailuresEndTheRun() { allocationFailuresThrow = outer_; }

}  // namespace recase
