// How many CPUs the process may keep busy at once.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace recase {

// The CPUs the calling thread may run on (its affinity mask), fewer when a cgroup CPU quota of
// the process allows less time than that (the quota over the period, rounded up); at least 1.
// Threads the process makes later inherit the mask, so this is the number worth running.
std::size_t usableCpuCount();

// The CPUs that a cgroup quota allows, rounded up, from the text of a cgroup v2 "cpu.max" file
// ("150000 100000" gives 2; "max 100000" gives none) or, with `period` (cgroup v1), from the
// quota and period files' texts ("-1" gives none). None for text that is not such a quota.
std::optional<std::size_t> cpusOfQuota(std::string_view quota,
                                       std::optional<std::string_view> period = std::nullopt);

}  // namespace recase
