// Faults of the process and its streams through the built program: a file size limit, standard
// input and output in non-blocking mode, a pipe that waits for the next line, too little
// memory. Each case would have lost output or ended the program by a signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/fault_support.h"
#include "tests/e2e/run_program.h"

namespace recase::e2e {
namespace {

// The default Pascal-like dictionary of the tests: `{ }` comments, «begin», «end», «WriteLn».
void writeLists(const Sandbox& box, const std::string& comments = "{ }\r\n' '\r\n") {
  box.write("recase.KEY", "begin\r\nend\r\n");
  box.write("recase.ID", "WriteLn\r\n");
  box.write("recase.CMT", comments);
  ASSERT_EQ(box.run({"-M"}).status, 2);
}

constexpr const char* kLine = "BEGIN writeln('end'); { END } End\r\n";
constexpr const char* kConvertedLine = "begin WriteLn('end'); { END } end\r\n";

std::string manyLines(std::size_t bytes, const char* line = kLine) {
  std::string text;
  while (text.size() < bytes) text += line;
  return text;
}

// A write past the file size limit fails like a full disk, with the report, where the signal
// SIGXFSZ used to end the program (status 153) without one. Both converters are tried: the one
// by runs and, with a marker that begins with a letter, the one line by line.
TEST(StreamFaultTest, FileSizeLimitIsADiskFull) {
  for (const std::string comments : {"{ }\r\n' '\r\n", "{ }\r\n' '\r\nREM \r\n"}) {
    Sandbox box;
    writeLists(box, comments);
    box.write("in.pas", manyLines(4 * 1024 * 1024));
    const MergedRun run = runMerged(box, {"-Rin.pas", "-Wout.pas"}, [] {
      const rlimit limit{256 * 1024, 256 * 1024};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(run.ended.signal, 0) << comments;
    EXPECT_EQ(run.ended.status, 101) << comments;
    EXPECT_TRUE(holdsFatalReport(run.messages, 101)) << comments << visible(run.messages);
  }
}

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Standard input and output in non-blocking mode, as a parent may leave them: the program waits
// whenever there is nothing to read or no room to write, and loses nothing (it used to end with
// 162 after part of the output).
TEST(StreamFaultTest, NonBlockingStandardStreams) {
  for (const std::string comments : {"{ }\r\n' '\r\n", "{ }\r\n' '\r\nREM \r\n"}) {
    Sandbox box;
    writeLists(box, comments);
    int input[2], output[2];
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    setNonBlocking(input[0]);
    setNonBlocking(output[1]);
    const int err = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t pid = launch(box, {}, input[0], output[1], err);
    ::close(input[0]);
    ::close(output[1]);
    ::close(err);
    ::signal(SIGPIPE, SIG_IGN);
    const std::string text = manyLines(3 * 1024 * 1024);
    // Fed in pieces with pauses, so that the program finds its input empty; read only after a
    // while, so that it finds its output full.
    std::thread feeder([&] {
      for (std::size_t done = 0; done < text.size();) {
        const std::size_t piece = std::min<std::size_t>(text.size() - done, 200 * 1024);
        const ssize_t n = ::write(input[1], text.data() + done, piece);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
        if (done < 1024 * 1024) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      ::close(input[1]);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::string received;
    char block[65536];
    for (ssize_t n; (n = ::read(output[0], block, sizeof block)) > 0;)
      received.append(block, static_cast<std::size_t>(n));
    ::close(output[0]);
    feeder.join();
    const Ended ended = waitFor(pid);
    EXPECT_EQ(ended.status, 0) << comments;
    EXPECT_EQ(received.size(), text.size()) << comments;
    EXPECT_TRUE(received == manyLines(text.size(), kConvertedLine)) << comments;
  }
}

// The runs on paths read standard input ("-") whole: in non-blocking mode it is waited on as in
// the conversion (--check and --diff used to refuse it with "Resource temporarily unavailable").
TEST(StreamFaultTest, NonBlockingStandardInputOfARunOnPaths) {
  struct Case {
    std::vector<std::string> args;
    std::string output;  // what standard output begins with
  };
  const std::vector<Case> cases = {
      {{"--check", "-"}, "-\n"},
      {{"--diff", "-"}, "--- a/-\n"},
      {{"-q", "-"}, "begin WriteLn"},
  };
  for (const Case& c : cases) {
    Sandbox box;
    writeLists(box);
    int input[2];
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    setNonBlocking(input[0]);
    const std::string outputPath = box.dir() + ".out", errorPath = box.dir() + ".err";
    writeFileBytes(outputPath, "");
    writeFileBytes(errorPath, "");
    const int out = ::open(outputPath.c_str(), O_WRONLY | O_CLOEXEC);
    const int err = ::open(errorPath.c_str(), O_WRONLY | O_CLOEXEC);
    const pid_t pid = launch(box, c.args, input[0], out, err);
    ::close(input[0]);
    ::close(out);
    ::close(err);
    // The program finds the pipe empty before the first line and between the lines; a program
    // that gave up closed it.
    ::signal(SIGPIPE, SIG_IGN);
    for (int i = 0; i < 3; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (::write(input[1], kLine, std::strlen(kLine)) <= 0) break;
    }
    ::close(input[1]);
    const Ended ended = waitFor(pid);
    const std::string output = readFileBytes(outputPath), errors = readFileBytes(errorPath);
    std::remove(outputPath.c_str());
    std::remove(errorPath.c_str());
    EXPECT_EQ(ended.status, c.args[0] == "-q" ? 0 : 1) << c.args[0] << visible(errors);
    EXPECT_TRUE(output.starts_with(c.output)) << c.args[0] << visible(output);
    EXPECT_EQ(errors.find("cannot read"), std::string::npos) << c.args[0] << visible(errors);
  }
}

// Reads from `fd` until `wanted` bytes came or `limit` passed.
std::string readFor(int fd, std::size_t wanted, std::chrono::milliseconds limit) {
  std::string received;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (received.size() < wanted) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
    char block[4096];
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n <= 0) break;
    received.append(block, static_cast<std::size_t>(n));
  }
  return received;
}

// A line written into a pipe comes out converted while the program waits for the next one, on
// both converters (line by line it stayed in the buffer until the input ended).
TEST(StreamFaultTest, ALineFromAPipeIsPassedOnAtOnce) {
  for (const std::string comments : {"{ }\r\n' '\r\n", "{ }\r\n' '\r\nREM \r\n"}) {
    Sandbox box;
    writeLists(box, comments);
    int input[2], output[2];
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    const int err = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t pid = launch(box, {}, input[0], output[1], err);
    ::close(input[0]);
    ::close(output[1]);
    ::close(err);
    const std::string first = "begin writeln\r\n", second = "END\r\n";
    ASSERT_EQ(::write(input[1], first.data(), first.size()), static_cast<ssize_t>(first.size()));
    EXPECT_EQ(readFor(output[0], first.size(), std::chrono::seconds(5)), "begin WriteLn\r\n")
        << comments;
    ASSERT_EQ(::write(input[1], second.data(), second.size()), static_cast<ssize_t>(second.size()));
    EXPECT_EQ(readFor(output[0], second.size(), std::chrono::seconds(5)), "end\r\n") << comments;
    ::close(input[1]);
    EXPECT_EQ(waitFor(pid).status, 0);
    ::close(output[0]);
  }
}

void limitMemory(std::size_t megabytes) {
  const rlimit limit{megabytes * 1024 * 1024, megabytes * 1024 * 1024};
  ::setrlimit(RLIMIT_AS, &limit);
}

// Under a limit of memory (ulimit -v) every run ends with its result or with the report 203,
// never in std::terminate (status 134, partial output): a thread that cannot be started means
// fewer threads, and an allocation that fails anywhere gives the report. The sanitizers need
// more address space than any such limit allows.
TEST(StreamFaultTest, TooLittleMemoryGivesTheReport) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers cannot run under a memory limit";
  for (const std::string comments : {"{ }\r\n' '\r\n", "{ }\r\n' '\r\nREM \r\n"}) {
    Sandbox box;
    writeLists(box, comments);
    box.write("in.pas", manyLines(4 * 1024 * 1024));
    ASSERT_EQ(box.run({"-Rin.pas", "-Wwant.pas"}).status, 0);
    const std::string want = box.read("want.pas");
    int converted = 0;
    for (const std::size_t megabytes : {8, 10, 12, 16, 24, 32, 48, 64, 80}) {
      const MergedRun run =
          runMerged(box, {"-Rin.pas", "-Wout.pas"}, [&] { limitMemory(megabytes); });
      const std::string shown = std::to_string(megabytes) + " MB, " + visible(comments);
      EXPECT_EQ(run.ended.signal, 0) << shown;
      EXPECT_TRUE(run.ended.status == 0 || run.ended.status == 203)
          << shown << ": " << run.ended.status;
      if (run.ended.status == 0) {
        ++converted;
        EXPECT_TRUE(box.read("out.pas") == want) << shown;
      } else {
        EXPECT_TRUE(holdsFatalReport(run.messages, 203)) << shown << visible(run.messages);
      }
    }
    EXPECT_GT(converted, 0) << visible(comments);
  }

  // A make run of two tables of 65535 identifiers, and a conversion with them.
  Sandbox box;
  std::string keywords, idents;
  for (int i = 0; i < 65535; ++i) {
    keywords += "Word" + std::to_string(100000 + i) + "\r\n";
    idents += "Name" + std::to_string(100000 + i) + "\r\n";
  }
  box.write("recase.KEY", keywords);
  box.write("recase.ID", idents);
  box.write("in.pas", "word100007 NAME165534\r\n");
  for (const std::size_t megabytes : {4, 6, 8, 10}) {
    const MergedRun made = runMerged(box, {"-M"}, [&] { limitMemory(megabytes); });
    EXPECT_EQ(made.ended.status, 203) << megabytes << " MB";
    EXPECT_TRUE(holdsFatalReport(made.messages, 203)) << visible(made.messages);
  }
  ASSERT_EQ(box.run({"-M"}).status, 2);
  int reported = 0;
  for (const std::size_t megabytes : {4, 6, 8, 10}) {
    const MergedRun run = runMerged(box, {"-Rin.pas"}, [&] { limitMemory(megabytes); });
    if (run.ended.status == 203) {
      ++reported;
      EXPECT_TRUE(holdsFatalReport(run.messages, 203)) << visible(run.messages);
    } else {
      EXPECT_EQ(run.ended.status, 0) << megabytes << " MB";
      EXPECT_EQ(run.messages, "Word100007 Name165534\r\n") << megabytes << " MB";
    }
  }
  EXPECT_GT(reported, 0) << "the large dictionary always fitted";

  // A line of up to 1 GiB from a pipe, which must be held whole.
  int input[2];
  ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
  const std::string messagesPath = box.dir() + ".messages";
  writeFileBytes(messagesPath, "");
  const int out = ::open(messagesPath.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  const pid_t pid = launch(box, {}, input[0], out, out, [] { limitMemory(128); });
  ::close(input[0]);
  ::close(out);
  ::signal(SIGPIPE, SIG_IGN);
  const std::string block(1024 * 1024, 'a');
  for (int i = 0; i < 1024; ++i)
    if (::write(input[1], block.data(), block.size()) <= 0) break;
  ::close(input[1]);
  const Ended ended = waitFor(pid);
  const std::string messages = readFileBytes(messagesPath);
  std::remove(messagesPath.c_str());
  EXPECT_EQ(ended.status, 203);
  EXPECT_TRUE(holdsFatalReport(messages, 203)) << visible(messages.substr(0, 200));
}

}  // namespace
}  // namespace recase::e2e
