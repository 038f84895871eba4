/*
 * Runs the pool with small tasks and checks what callers rely on: deliveries in index order, a
 * bounded lead of the tasks over the deliveries, and an early stop.
 */
#include "driver/file_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace recase {
namespace {

TEST(FilePoolTest, DeliversInOrderWithinTheWindow) {
  for (const std::size_t threads : {1u, 2u, 8u}) {
    constexpr std::size_t kCount = 500, kAhead = 5;
    std::vector<std::atomic<int>> results(kCount);
    std::atomic<std::size_t> delivered{0}, maxAhead{0};
    std::vector<std::size_t> order;
    const bool all = runInOrder(
        kCount, threads, kAhead,
        [&](std::size_t i) {
          // Late tasks first: a short wait for the early ones makes the others overtake them.
          if (i % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
          // `delivered` cannot pass i before task i is done, so the unsigned difference does not
          // wrap.
          const std::size_t lead = i - delivered.load();
          if (lead > maxAhead.load()) maxAhead.store(lead);
          results[i].store(static_cast<int>(i) * 3);
        },
        [&](std::size_t i) {
          EXPECT_EQ(results[i].load(), static_cast<int>(i) * 3);
          order.push_back(i);
          delivered.store(i + 1);
        });
    EXPECT_TRUE(all);
    ASSERT_EQ(order.size(), kCount);
    for (std::size_t i = 0; i < kCount; ++i) ASSERT_EQ(order[i], i) << threads << " threads";
    EXPECT_LT(maxAhead.load(), kAhead) << threads << " threads";
  }
}

TEST(FilePoolTest, StartsNoTaskOnceStopped) {
  std::atomic<std::size_t> started{0};
  // A plain counter is enough, since deliver and stop both run on the calling thread.
  std::size_t delivered = 0;
  const bool all = runInOrder(
      1000, 4, 8, [&](std::size_t) { ++started; }, [&](std::size_t) { ++delivered; }, {},
      [&] { return delivered >= 10; });
  EXPECT_FALSE(all);
  EXPECT_EQ(delivered, 10u);
  // With ten delivered, the window of 8 ends at index 17, so at most 18 tasks have started.
  EXPECT_LE(started.load(), 10u + 8u);
}

}  // namespace
}  // namespace recase
