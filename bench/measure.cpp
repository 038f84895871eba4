// Runs a command several times and reports its wall time and peak memory:
//   measure RUNS INPUT OUTPUT COMMAND [ARGS...]
// Standard input comes from INPUT and standard output goes to OUTPUT (opened with truncation in
// each timed run, as a shell's "> OUTPUT" does; with MEASURE_FRESH=1 in the environment it is
// removed before each run, untimed, so that emptying the last run's output is not counted; "-"
// leaves either as it is). With MEASURE_CPU=N the command runs on CPU N alone (its affinity
// mask, as taskset -c N sets it). Prints: median seconds, total seconds, peak resident KiB, the
// worst exit status, and the median CPU seconds (user and system) of the command.
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: measure RUNS INPUT OUTPUT COMMAND [ARGS...]\n");
    return 64;
  }
  const int runs = std::stoi(argv[1]);
  const std::string input = argv[2], output = argv[3];
  const char* freshSetting = std::getenv("MEASURE_FRESH");
  const bool fresh = freshSetting != nullptr && std::string(freshSetting) == "1";
  const char* cpuSetting = std::getenv("MEASURE_CPU");
  std::vector<double> seconds, cpuSeconds;
  long peakKib = 0;
  int worstStatus = 0;
  for (int r = 0; r < runs; ++r) {
    if (fresh && output != "-") unlink(output.c_str());
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      if (cpuSetting != nullptr) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(std::atoi(cpuSetting), &one);
        if (sched_setaffinity(0, sizeof one, &one) != 0) _exit(126);
      }
      if (input != "-") {
        const int fd = open(input.c_str(), O_RDONLY);
        if (fd < 0 || dup2(fd, 0) < 0) _exit(127);
        close(fd);
      }
      if (output != "-") {
        const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, 1) < 0) _exit(127);
        close(fd);
      }
      execvp(argv[4], argv + 4);
      _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    peakKib = std::max(peakKib, usage.ru_maxrss);
    auto secondsOf = [](const timeval& t) {
      return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6;
    };
    cpuSeconds.push_back(secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime));
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    worstStatus = std::max(worstStatus, code);
  }
  double total = 0;
  for (double s : seconds) total += s;
  std::sort(seconds.begin(), seconds.end());
  std::sort(cpuSeconds.begin(), cpuSeconds.end());
  std::printf("%.6f %.6f %ld %d %.6f\n", seconds[seconds.size() / 2], total, peakKib, worstStatus,
              cpuSeconds[cpuSeconds.size() / 2]);
  return 0;
}
