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

// Memory kept aside from the start and given back when the heap has none left, so that the
// report can still be made (its lines are strings).
constexpr std::size_t kReserveBytes = 64 * 1024;
char* reserve = nullptr;

std::atomic_flag reported = ATOMIC_FLAG_INIT;

void onNoMemory() {
  if (allocationFailuresThrow > 0) throw std::bad_alloc();
  // One thread reports and ends the run; another that fails meanwhile waits for the end.
  if (reported.test_and_set()) {
    for (;;) ::pause();
  }
  delete[] reserve;
  reserve = nullptr;
  failRun(kErrorNoHeap, kOutOfMemoryPlace);
}

}  // namespace

void installLimitHandlers() {
  ::signal(SIGXFSZ, SIG_IGN);
  reserve = new char[kReserveBytes];
  std::set_new_handler(onNoMemory);
}

AllocationFailuresThrow::AllocationFailuresThrow() { ++allocationFailuresThrow; }

AllocationFailuresThrow::~AllocationFailuresThrow() { --allocationFailuresThrow; }

}  // namespace recase
