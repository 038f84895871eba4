// Runs commands in turns, several times each, and reports their wall times and peak memory:
//   measure RUNS INPUT OUTPUT COMMAND [ARGS...] [:: COMMAND [ARGS...]]...
// Each round runs every command once, in the order given, so that a machine that grows slower or
// faster during the measurement moves all of them alike and their ratios hold. Standard input
// comes from INPUT and standard output goes to OUTPUT (opened with truncation in each timed run,
// as a shell's "> OUTPUT" does; with MEASURE_FRESH=1 in the environment it is removed before each
// run, untimed, so that emptying the last run's output is not counted; "-" leaves either as it
// is). With MEASURE_CPU=N the commands run on CPU N alone (their affinity mask, as taskset -c N
// sets it). Prints a line for each command: median seconds, total seconds, peak resident KiB, the
// worst exit status, and the median CPU seconds (user and system).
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

namespace {

struct Command {
  std::vector<char*> argv;  // ending with nullptr
  std::vector<double> seconds, cpuSeconds;
  long peakKib = 0;
  int worstStatus = 0;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void runOnce(Command& command, const std::string& input, const std::string& output, bool fresh,
             const char* cpuSetting) {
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
    execvp(command.argv[0], command.argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  command.seconds.push_back(
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  command.peakKib = std::max(command.peakKib, usage.ru_maxrss);
  auto secondsOf = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  command.cpuSeconds.push_back(secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime));
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  command.worstStatus = std::max(command.worstStatus, code);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: measure RUNS INPUT OUTPUT COMMAND [ARGS...] [:: COMMAND...]\n");
    return 64;
  }
  const int runs = std::stoi(argv[1]);
  const std::string input = argv[2], output = argv[3];
  const char* freshSetting = std::getenv("MEASURE_FRESH");
  const bool fresh = freshSetting != nullptr && std::string(freshSetting) == "1";
  const char* cpuSetting = std::getenv("MEASURE_CPU");
  std::vector<Command> commands(1);
  for (int i = 4; i < argc; ++i) {
    if (std::string(argv[i]) == "::") {
      commands.emplace_back();
      continue;
    }
    commands.back().argv.push_back(argv[i]);
  }
  for (Command& command : commands) {
    if (command.argv.empty()) {
      std::fprintf(stderr, "measure: an empty command\n");
      return 64;
    }
    command.argv.push_back(nullptr);
  }
  for (int r = 0; r < runs; ++r)
    for (Command& command : commands) runOnce(command, input, output, fresh, cpuSetting);
  for (const Command& command : commands) {
    double total = 0;
    for (const double s : command.seconds) total += s;
    std::printf("%.6f %.6f %ld %d %.6f\n", median(command.seconds), total, command.peakKib,
                command.worstStatus, median(command.cpuSeconds));
  }
  return 0;
}
