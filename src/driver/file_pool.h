// Tasks, one per file, on a pool of threads, with their results taken in order.
#pragma once

#include <cstddef>
#include <functional>

namespace recase {

// Runs task(i) for every i from 0 to count - 1 on up to `threads` threads in all, this one among
// them, and deliver(i) on this thread for i = 0, 1, ... in order, each as soon as task(i) is done.
// No task starts more than `ahead` places after the first one not yet delivered, so that at most
// that many results wait. While this thread waits, tick() is called about every 100 ms. Once
// stop() says true (asked on this thread between deliveries) no more tasks start; the tasks
// running are finished but no more are delivered. Returns true when all were delivered. Tasks
// run at once on several threads, so they must share nothing unguarded; they must not throw.
bool runInOrder(std::size_t count, std::size_t threads, std::size_t ahead,
                const std::function<void(std::size_t)>& task,
                const std::function<void(std::size_t)>& deliver,
                const std::function<void()>& tick = {}, const std::function<bool()>& stop = {});

}  // namespace recase
