/*
 * Hands out the indices 0 to count - 1 to worker threads and to the calling thread, which alone
 * makes the deliveries, strictly in index order. One mutex guards the counters, the done flags and
 * the stop flag, and it is released around every callback. Finished tasks, deliveries and a stop
 * all signal one condition variable, and the workers are joined before the return.
 */
#include "driver/file_pool.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace recase {

bool runInOrder(std::size_t count, std::size_t threads, std::size_t ahead,
                const std::function<void(std::size_t)>& task,
                const std::function<void(std::size_t)>& deliver, const std::function<void()>& tick,
                const std::function<bool()>& stop) {
  // A window of 0 would let no task start, not even the first, and the loop below would never end.
  ahead = std::max<std::size_t>(ahead, 1);
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<char> done(count, 0);
  std::size_t nextTask = 0, nextDelivery = 0;
  bool stopping = false;

  // Takes the next task when one may start; under the lock.
  auto takeTask = [&](std::size_t& index) {
    // With `ahead` 5 and nothing delivered, tasks 0 to 4 may start; task 5 has to wait until
    // delivery 0 is over.
    if (stopping || nextTask >= count || nextTask >= nextDelivery + ahead) return false;
    index = nextTask++;
    return true;
  };
  auto runTask = [&](std::unique_lock<std::mutex>& lock, std::size_t index) {
    lock.unlock();
    task(index);
    lock.lock();
    done[index] = 1;
    changed.notify_all();
  };

  // The calling thread counts as one: 8 threads for 3 tasks make 2 workers.
  const std::size_t workerCount = std::min(threads, count) > 1 ? std::min(threads, count) - 1 : 0;
  std::vector<std::thread> workers;
  workers.reserve(workerCount);
  // A worker that the system cannot start means fewer workers; this thread takes tasks too.
  for (std::size_t w = 0; w < workerCount; ++w) {
    try {
      workers.emplace_back([&] {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
          std::size_t index = 0;
          if (takeTask(index)) {
            runTask(lock, index);
          } else if (stopping || nextTask >= count) {
            return;
          } else {
            changed.wait(lock);
          }
        }
      });
    } catch (const std::system_error&) {
      break;
    }
  }

  {
    std::unique_lock<std::mutex> lock(mutex);
    while (nextDelivery < count) {
      if (stop && !stopping) {
        lock.unlock();
        const bool stopNow = stop();
        lock.lock();
        if (stopNow) {
          stopping = true;
          changed.notify_all();
          break;
        }
      }
      std::size_t index = 0;
      if (done[nextDelivery]) {
        lock.unlock();
        deliver(nextDelivery);
        lock.lock();
        ++nextDelivery;
        changed.notify_all();  // the window moved on
      } else if (takeTask(index)) {
        runTask(lock, index);
      } else {
        // The time limit keeps tick() and stop() called while a long task runs and nothing
        // signals.
        changed.wait_for(lock, std::chrono::milliseconds(100));
        if (tick && !done[nextDelivery]) {
          lock.unlock();
          tick();
          lock.lock();
        }
      }
    }
    stopping = true;
    changed.notify_all();
  }
  for (std::thread& worker : workers) worker.join();
  return nextDelivery == count;
}

}  // namespace recase
