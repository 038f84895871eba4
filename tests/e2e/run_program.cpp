/*
 * Starts the program under test as a child process and hands back its exit status or signal
 * together with the bytes it wrote. In both ways of running, the argument array is built before
 * the fork, and the child redirects its standard streams and changes folder before execv.
 * Sandbox::run takes input from a file and blocks until the end, while StartedRun leaves the child
 * going on an open pipe until wait() or the destructor reaps it. Output is collected in files, not
 * pipes, so a child that writes a lot never stalls on an unread pipe.
 */
#include "tests/e2e/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace recase::e2e {

namespace fs = std::filesystem;

std::string readFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string visible(const std::string& bytes) {
  std::string shown;
  for (const char c : bytes) {
    // Where char is signed, a byte such as 0xE9 would be negative and print sign-extended; as
    // unsigned it shows as \xE9.
    const auto b = static_cast<unsigned char>(c);
    if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      shown += "\\n\n";
    } else if (b < 0x20 || b >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      shown += hex;
    } else {
      shown += c;
    }
  }
  return shown;
}

namespace {

std::string makeTempDir() {
  std::string pattern = (fs::temp_directory_path() / "recase-e2e-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place, so the pattern holds the real folder name afterwards.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

void removeTree(const std::string& dir) {
  std::error_code ignored;
  // A folder without owner write permission would keep its entries, so the rights come back first.
  // Errors are dropped because destructors call this.
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(dir, ignored);
}

}  // namespace

Sandbox::Sandbox() : dir_(makeTempDir()), ioDir_(makeTempDir()) {
  fs::copy_file(RECASE_BINARY, binary());
}

Sandbox::~Sandbox() {
  removeTree(dir_);
  removeTree(ioDir_);
}

void Sandbox::write(const std::string& name, const std::string& bytes) const {
  writeFileBytes(path(name), bytes);
}

std::string Sandbox::read(const std::string& name) const { return readFileBytes(path(name)); }

bool Sandbox::exists(const std::string& name) const {
  std::error_code ignored;
  // The link itself is examined, so a dangling symbolic link counts as existing.
  return fs::exists(fs::symlink_status(path(name), ignored));
}

RunResult Sandbox::run(const std::vector<std::string>& args, const std::string& input,
                       const std::string& stdoutName, const std::string& workDir) const {
  const std::string runDir = workDir.empty() ? dir_ : path(workDir);
  const std::string inputPath = ioDir_ + "/stdin";
  const std::string outputPath = stdoutName.empty() ? ioDir_ + "/stdout" : path(stdoutName);
  const std::string errorPath = ioDir_ + "/stderr";
  writeFileBytes(inputPath, input);
  // The child appends without truncating, so the capture file must start empty. A file named by
  // the caller keeps its contents and grows at the end.
  if (stdoutName.empty()) writeFileBytes(outputPath, "");
  writeFileBytes(errorPath, "");

  std::vector<std::string> words = {binary()};
  words.insert(words.end(), args.begin(), args.end());
  // These pointers refer into the strings of `words`, which must stay unchanged until execv.
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int in = ::open(inputPath.c_str(), O_RDONLY);
    const int out = ::open(outputPath.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
    const int err = ::open(errorPath.c_str(), O_WRONLY | O_APPEND);
    // Any failed step ends the child with 127. _exit keeps it from running the parent's exit
    // handlers or flushing stdio buffers copied by the fork.
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
        ::dup2(err, 2) < 0 || ::chdir(runDir.c_str()))
      ::_exit(127);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0) {
  }
  RunResult result;
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) result.signal = WTERMSIG(wstatus);
  if (stdoutName.empty()) result.output = readFileBytes(outputPath);
  result.errors = readFileBytes(errorPath);
  std::remove(inputPath.c_str());
  std::remove(errorPath.c_str());
  if (stdoutName.empty()) std::remove(outputPath.c_str());
  return result;
}

StartedRun::StartedRun(const Sandbox& box, const std::vector<std::string>& args) {
  std::string pattern = (fs::temp_directory_path() / "recase-e2e-out-XXXXXX").string();
  const int out = ::mkstemp(pattern.data());
  if (out < 0) throw std::runtime_error("mkstemp failed");
  outputPath_ = pattern;
  std::string errorPattern = (fs::temp_directory_path() / "recase-e2e-err-XXXXXX").string();
  const int err = ::mkstemp(errorPattern.data());
  if (err < 0) throw std::runtime_error("mkstemp failed");
  errorPath_ = errorPattern;
  int input[2];
  // Close-on-exec drops the child's copy of the write end; otherwise the program would hold its
  // own input open and never see its end. The dup2 copy on descriptor 0 survives exec.
  if (::pipe2(input, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  inputFd_ = input[1];

  std::vector<std::string> words = {box.binary()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    if (::dup2(input[0], 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
        ::chdir(box.dir().c_str()))
      ::_exit(127);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(input[0]);
  ::close(out);
  ::close(err);
}

StartedRun::~StartedRun() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (inputFd_ >= 0) ::close(inputFd_);
  std::remove(outputPath_.c_str());
  std::remove(errorPath_.c_str());
}

void StartedRun::sendSignal(int signalNumber) const {
  // The guard matters once pid_ is -1: kill would then signal every process this user may reach.
  if (pid_ > 0) ::kill(pid_, signalNumber);
}

RunResult StartedRun::wait(std::chrono::milliseconds limit) {
  RunResult result;
  // A second call returns the defaults, status -1 and signal 0.
  if (pid_ <= 0) return result;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int wstatus = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid_, &wstatus, WNOHANG);
    if (done == pid_) break;
    if (done < 0 && errno != EINTR) throw std::runtime_error("waitpid failed");
    // The loop goes on after the kill, since the child must still be reaped. One that exited just
    // before keeps its own status.
    if (std::chrono::steady_clock::now() > deadline) ::kill(pid_, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Once reaped, the number may be reused by another process, so it is forgotten here.
  pid_ = -1;
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) result.signal = WTERMSIG(wstatus);
  result.output = readFileBytes(outputPath_);
  result.errors = readFileBytes(errorPath_);
  return result;
}

}  // namespace recase::e2e
