#include "platform/cpu_count.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <string>
#include <vector>

namespace recase {
namespace {

TEST(CpuCountTest, ReadsCgroupQuotas) {
  struct Case {
    std::string quota;
    std::optional<std::string> period;
    std::optional<std::size_t> cpus;
  };
  const std::vector<Case> cases = {
      {"max 100000\n", std::nullopt, std::nullopt},  // cgroup v2, no quota
      {"150000 100000\n", std::nullopt, 2},          // one and a half CPUs: two threads
      {"100000 100000", std::nullopt, 1},
      {"50000 100000\n", std::nullopt, 1},  // less than one is still one
      {"400000 100000\n", std::nullopt, 4},
      {"-1\n", "100000\n", std::nullopt},  // cgroup v1, no quota
      {"300000\n", "100000\n", 3},
      {"", std::nullopt, std::nullopt},
      {"12x 100000", std::nullopt, std::nullopt},
      {"100000\n", "0\n", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<std::string_view> period =
        c.period ? std::optional<std::string_view>(*c.period) : std::nullopt;
    EXPECT_EQ(cpusOfQuota(c.quota, period), c.cpus) << "'" << c.quota << "'";
  }
}

// Under `taskset -c 0` the program runs one thread: the count follows the affinity mask.
TEST(CpuCountTest, FollowsTheAffinityMask) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  const std::size_t all = usableCpuCount();
  EXPECT_GE(all, 1u);
  EXPECT_LE(all, static_cast<std::size_t>(CPU_COUNT(&saved)));
  int first = 0;
  while (!CPU_ISSET(first, &saved)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(usableCpuCount(), 1u);
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
}

}  // namespace
}  // namespace recase
