// Another program run as a child process, without a shell, its outputs read back.
#pragma once

#include <string>
#include <vector>

namespace recase {

struct ProcessResult {
  int startError = 0;  // the errno when the program could not be started (ENOENT: not found)
  int status = -1;     // the exit status; -1 when a signal ended it or it never started
  std::string output;  // all it wrote to standard output
  std::string errors;  // all it wrote to standard error
};

// Runs `argv[0]`, found on PATH when it holds no "/", with the words `argv` as they are (no
// shell sees them), standard input empty, and waits for its end. Both outputs are read as the
// program writes them, so neither can fill its pipe and stall it.
ProcessResult runProcess(const std::vector<std::string>& argv);

// The real path of `path` (links resolved, absolute), or empty when it cannot be had.
std::string realPath(const std::string& path);

// The value of the environment variable `name` that the program was started with; empty when it
// is not set.
std::string environmentValue(const char* name);

}  // namespace recase
