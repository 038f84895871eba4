// Running the built program in a folder of its own, as the end-to-end tests do.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace recase::e2e {

struct RunResult {
  int status = -1;     // exit status, or -1 when a signal ended the process
  int signal = 0;      // the signal that ended it, 0 when it exited
  std::string output;  // everything it wrote to standard output
  std::string errors;  // everything it wrote to standard error
};

// A fresh temporary folder holding a copy of the built program as `dir + "/recase"`. The
// folder is removed when the sandbox goes.
class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::string& dir() const { return dir_; }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  std::string binary() const { return path("recase"); }

  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;

  // Runs the program with `args` in the folder, without a shell. Standard input comes from
  // `input`; standard output goes to a file that is read back, or, when `stdoutName` is given,
  // to that file of the folder (opened for appending, so it may also be the input). Standard
  // error goes to a file that is read back.
  // `workDir`, when given, is the folder of the box (say "a/b") to run in instead.
  RunResult run(const std::vector<std::string>& args, const std::string& input = "",
                const std::string& stdoutName = "", const std::string& workDir = "") const;

 private:
  std::string dir_;
  std::string ioDir_;  // standard input and output files, kept out of the program's folder
};

// A run of the program in a sandbox that goes on while the test acts on it, say to send it a
// signal. Its standard input is a pipe that the test holds open, so a program reading it waits;
// its standard output and standard error go to files that wait() reads back.
class StartedRun {
 public:
  StartedRun(const Sandbox& box, const std::vector<std::string>& args);
  ~StartedRun();  // a run still going is killed and waited for
  StartedRun(const StartedRun&) = delete;
  StartedRun& operator=(const StartedRun&) = delete;

  pid_t pid() const { return pid_; }  // -1 once waited for
  void sendSignal(int signalNumber) const;
  // Waits for the end, at most `limit`; a run still going then is killed (the result shows
  // SIGKILL). Standard input stays open all the while.
  RunResult wait(std::chrono::milliseconds limit = std::chrono::seconds(20));

 private:
  pid_t pid_ = -1;
  int inputFd_ = -1;  // the write end of the program's standard input
  std::string outputPath_;
  std::string errorPath_;
};

// The bytes with CR, LF and other control bytes made visible, for failure messages.
std::string visible(const std::string& bytes);

// Reads a whole file; empty when it cannot be read.
std::string readFileBytes(const std::string& path);
void writeFileBytes(const std::string& path, const std::string& bytes);

}  // namespace recase::e2e
