// What the fault tests share: starting the built program with chosen descriptors and limits, and
// reading what it said.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/run_program.h"

namespace recase::e2e {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

struct Ended {
  int status = -1;  // -1 when a signal ended it
  int signal = 0;
};

// Starts the program of `box` (or `program`) with `args` in the folder of `box`, standard input,
// output and error on the given descriptors (-1: closed); `prepare` runs in the child in that
// folder before the program starts (to set a limit).
inline pid_t launch(const Sandbox& box, const std::vector<std::string>& args, int inFd, int outFd,
                    int errFd, const std::function<void()>& prepare = {},
                    const std::string& program = "") {
  std::vector<std::string> words = {program.empty() ? box.binary() : program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    if (::chdir(box.dir().c_str()) != 0) ::_exit(127);
    if (prepare) prepare();
    // A descriptor of -1 leaves that stream closed.
    const int fds[3] = {inFd, outFd, errFd};
    for (int n = 0; n < 3; ++n)
      if (fds[n] < 0 ? ::close(n) != 0 && errno != EBADF : ::dup2(fds[n], n) < 0) ::_exit(127);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

inline Ended waitFor(pid_t pid) {
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  Ended ended;
  if (WIFEXITED(wstatus)) ended.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) ended.signal = WTERMSIG(wstatus);
  return ended;
}

// A run with standard input from the file `input` of the folder (or /dev/null) and standard
// output and error both into one file, read back as `messages`. `prepare` and `program` are as
// for launch.
struct MergedRun {
  Ended ended;
  std::string messages;
};

inline MergedRun runMerged(const Sandbox& box, const std::vector<std::string>& args,
                           const std::function<void()>& prepare = {}, const std::string& input = "",
                           const std::string& program = "") {
  const std::string messagesPath = box.dir() + ".messages";
  writeFileBytes(messagesPath, "");
  const int in =
      ::open(input.empty() ? "/dev/null" : box.path(input).c_str(), O_RDONLY | O_CLOEXEC);
  const int out = ::open(messagesPath.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  MergedRun run;
  run.ended = waitFor(launch(box, args, in, out, out, prepare, program));
  ::close(in);
  ::close(out);
  run.messages = readFileBytes(messagesPath);
  std::remove(messagesPath.c_str());
  return run;
}

inline bool holdsFatalReport(const std::string& messages, int code) {
  char pattern[64];
  std::snprintf(pattern, sizeof pattern, "Runtime error %03d at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n",
                code);
  return std::regex_search(messages, std::regex(pattern));
}

}  // namespace recase::e2e
