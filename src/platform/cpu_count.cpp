#include "platform/cpu_count.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string>
#include <thread>
#include <vector>

namespace recase {
namespace {

// The first bytes of a small file of the system (a cgroup or /proc file), or none when it
// cannot be read; such files are optional and a failure only means there is no limit to know.
std::optional<std::string> readSmallFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text(4096, '\0');
  std::size_t size = 0;
  while (size < text.size()) {
    const ssize_t n = ::read(fd, text.data() + size, text.size() - size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    size += static_cast<std::size_t>(n);
  }
  ::close(fd);
  text.resize(size);
  return text;
}

std::optional<long long> numberOf(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The paths of the process's cgroup in the hierarchy named `controller` ("" for cgroup v2)
// from /proc/self/cgroup, and of each cgroup above it: a quota set on any of them holds.
std::vector<std::string> cgroupPaths(std::string_view controller) {
  std::vector<std::string> paths;
  const std::optional<std::string> table = readSmallFile("/proc/self/cgroup");
  std::string_view rest = table ? std::string_view(*table) : std::string_view();
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    // "hierarchy-ID:controller-list:path"; cgroup v2 has an empty controller list.
    const std::size_t first = line.find(':');
    const std::size_t second = line.find(':', first == std::string_view::npos ? 0 : first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos) continue;
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    bool named = controller.empty() ? controllers.empty() : false;
    for (std::size_t from = 0; !controller.empty() && from <= controllers.size();) {
      const std::size_t comma = std::min(controllers.find(',', from), controllers.size());
      named = named || controllers.substr(from, comma - from) == controller;
      from = comma + 1;
    }
    if (!named) continue;
    std::string path(line.substr(second + 1));
    while (!path.empty() && path != "/") {
      paths.push_back(path);
      path.resize(path.rfind('/'));
    }
  }
  paths.emplace_back();  // the root of the hierarchy as mounted, which a container sees as its own
  return paths;
}

}  // namespace

std::optional<std::size_t> cpusOfQuota(std::string_view quota,
                                       std::optional<std::string_view> period) {
  std::string_view quotaText = quota;
  std::string_view periodText;
  if (period) {
    periodText = *period;
  } else {  // cgroup v2: "QUOTA PERIOD" in one line
    const std::size_t space = quota.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    quotaText = quota.substr(0, space);
    periodText = quota.substr(space + 1);
  }
  const std::optional<long long> q = numberOf(quotaText);
  const std::optional<long long> p = numberOf(periodText);
  if (!q || !p || *q <= 0 || *p <= 0) return std::nullopt;  // "max", -1: no quota
  return static_cast<std::size_t>((*q + *p - 1) / *p);
}

std::size_t usableCpuCount() {
  std::size_t cpus = std::max(1u, std::thread::hardware_concurrency());
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (::sched_getaffinity(0, sizeof mask, &mask) == 0)
    cpus = static_cast<std::size_t>(std::max(1, CPU_COUNT(&mask)));
  for (const std::string& path : cgroupPaths("")) {
    if (const std::optional<std::string> max = readSmallFile("/sys/fs/cgroup" + path + "/cpu.max"))
      cpus = std::min(cpus, cpusOfQuota(*max).value_or(cpus));
  }
  for (const std::string& path : cgroupPaths("cpu")) {
    const std::string folder = "/sys/fs/cgroup/cpu" + path;
    const std::optional<std::string> quota = readSmallFile(folder + "/cpu.cfs_quota_us");
    const std::optional<std::string> period = readSmallFile(folder + "/cpu.cfs_period_us");
    if (quota && period) cpus = std::min(cpus, cpusOfQuota(*quota, *period).value_or(cpus));
  }
  return std::max<std::size_t>(cpus, 1);
}

}  // namespace recase
