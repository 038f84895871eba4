// How the program meets the limits of its process: memory and file size.
#pragma once

namespace recase {

// From now on a write that would pass the file size limit (ulimit -f) fails with EFBIG, which
// the file layer reports as disk full (101), instead of the signal SIGXFSZ ending the process
// without a report. And an allocation that fails, on any thread, ends the run with the fatal
// report and status 203 (out of memory) where it would have ended in std::terminate; but see
// AllocationFailuresThrow. To be called on the main thread first of all: it takes the first part
// of that thread's stack, which would otherwise grow later, when the limit may leave no room.
void installLimitHandlers();

// While one lives on a thread, an allocation that fails on that thread throws std::bad_alloc,
// for code that can do without what it asked for (a run on many files refuses the one file
// that does not fit) to catch.
class AllocationFailuresThrow {
 public:
  AllocationFailuresThrow();
  ~AllocationFailuresThrow();
  AllocationFailuresThrow(const AllocationFailuresThrow&) = delete;
  AllocationFailuresThrow& operator=(const AllocationFailuresThrow&) = delete;
};

// While one lives on a thread, an allocation that fails there ends the run with the report and
// 203 again, also inside an AllocationFailuresThrow: for code whose failure halfway would leave
// shared state half changed, and for the refusal of a file that did not fit.
class AllocationFailuresEndTheRun {
 public:
  AllocationFailuresEndTheRun();
  ~AllocationFailuresEndTheRun();
  AllocationFailuresEndTheRun(const AllocationFailuresEndTheRun&) = delete;
  AllocationFailuresEndTheRun& operator=(const AllocationFailuresEndTheRun&) = delete;

 private:
  int outer_;
};

}  // namespace recase
