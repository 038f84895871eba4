/*
 * Starts a child with posix_spawnp, drains its two output pipes in one poll loop, and reaps it
 * only after that loop ends. The loop follows the pipes, not the process: a grandchild that keeps
 * an output open holds runProcess there after the child has exited. The other two functions are
 * plain wrappers of realpath and getenv.
 */
#include "platform/subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace recase {
namespace {

// An end still at -1 belongs to a pipe that was never made, as `err` when the first pipe2 fails.
void closeBoth(int fds[2]) {
  if (fds[0] >= 0) ::close(fds[0]);
  if (fds[1] >= 0) ::close(fds[1]);
}

}  // namespace

ProcessResult runProcess(const std::vector<std::string>& argv) {
  ProcessResult result;
  if (argv.empty()) {
    result.startError = EINVAL;
    return result;
  }
  int out[2] = {-1, -1}, err[2] = {-1, -1};
  // Close-on-exec keeps the pipe ends themselves out of the child; the copies that adddup2 makes
  // on 1 and 2 lack the flag and stay open.
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    result.startError = errno;
    closeBoth(out);
    closeBoth(err);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  std::vector<char*> words;
  // The pointers borrow the strings of `argv`, which outlive the spawn.
  for (const std::string& word : argv) words.push_back(const_cast<char*>(word.c_str()));
  words.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, words[0], &actions, nullptr, words.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  if (spawned != 0) {
    result.startError = spawned;
    ::close(out[0]);
    ::close(err[0]);
    return result;
  }
  // The parent's write ends are closed by now; with one still open, read would never give 0 and
  // the loop would not end.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.output, &result.errors};
  int open = 2;
  char block[65536];
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // A hang-up without POLLIN also sets revents, and the read then gives the 0 that closes the
      // pipe.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, block, sizeof block);
      if (n > 0) {
        sinks[i]->append(block, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        // poll passes over a negative descriptor, so the other pipe is waited for alone.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (const pollfd& fd : fds)
    if (fd.fd >= 0) ::close(fd.fd);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string realPath(const std::string& path) {
  // Given nullptr, realpath allocates the result with malloc, so it is freed here.
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return "";
  std::string result(real);
  ::free(real);
  return result;
}

std::string environmentValue(const char* name) {
  const char* value = ::getenv(name);
  return value == nullptr ? "" : value;
}

}  // namespace recase
