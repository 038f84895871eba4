// The runs on paths under hostile conditions, through the built program: closed standard
// streams, closed pipes, too little memory and too few threads, special files, odd names, and
// files changed, linked or given attributes while the run goes on. Each case would have lost a
// file's content, left a temporary file, or ended by a signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/fault_support.h"
#include "tests/e2e/run_program.h"

namespace recase::e2e {
namespace {

namespace fs = std::filesystem;

std::string joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += "'" + arg + "' ";
  return text;
}

// Every file under the sandbox's `d`, by its bytes.
std::map<std::string, std::string> treeOf(const Sandbox& box) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(box.path("d")))
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), box.dir()).string()] = readFileBytes(entry.path());
  return files;
}

class InPlaceFaultTest : public testing::Test {
 protected:
  void SetUp() override {
    box.write("recase.KEY", "begin\nend\n");
    box.write("recase.CMT", "{ }\n");
    ASSERT_EQ(box.run({"-M"}).status, 2);
    fs::create_directories(box.path("d/sub"));
  }

  // Files that change, large enough that the run has several new files open at once, between
  // files that are refused (a NUL byte, two names), so that the run writes its lines meanwhile.
  void writeMixedTree() const {
    std::string large;
    while (large.size() < 1024 * 1024) large += "BEGIN\nEND\n";
    for (int i = 0; i < 60; ++i) {
      const std::string name = "d/f" + std::to_string(100 + i) + ".pas";
      box.write(name, i % 2 == 0 ? large : std::string("BEGIN\0\n", 7));
    }
    box.write("d/sub/h.pas", "BEGIN\n");
    fs::create_hard_link(box.path("d/sub/h.pas"), box.path("d/sub/h2.pas"));
  }

  // Runs with standard input, output and error on the given descriptors (-1: closed).
  Ended runWith(const std::vector<std::string>& args, int in, int out, int err) const {
    return waitFor(launch(box, args, in, out, err));
  }

  Sandbox box;
};

// With a standard stream closed (`2>&-`), the files the run opens took its number, and the lines
// meant for it went into them: a temporary file that then replaced a source. Now the stream
// reads as empty or writes nowhere, and every file is either converted or as it was.
TEST_F(InPlaceFaultTest, ClosedStandardStreamsTakeNoFile) {
  const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  struct Case {
    std::vector<std::string> args;
    int in, out, err;
    int status;
  };
  // The lines went into a new file in about every other in-place run, so it is tried a few
  // times; the closed output failed every time (162, the output was a file opened to be read).
  const std::vector<Case> cases = {
      {{"--check", "d"}, devNull, -1, devNull, 16},
      {{"--diff", "d"}, devNull, devNull, -1, 16},
      {{"-q", "-"}, -1, -1, -1, 0},
      {{"--in-place", "d"}, devNull, devNull, -1, 16},
      {{"--in-place", "d"}, -1, -1, -1, 16},
      {{"--in-place", "d"}, devNull, devNull, -1, 16},
      {{"--in-place", "d"}, devNull, devNull, -1, 16},
  };
  for (const Case& c : cases) {
    fs::remove_all(box.path("d"));
    fs::create_directories(box.path("d/sub"));
    writeMixedTree();
    const std::map<std::string, std::string> before = treeOf(box);
    const Ended ended = runWith(c.args, c.in, c.out, c.err);
    EXPECT_EQ(ended.signal, 0) << joined(c.args);
    EXPECT_EQ(ended.status, c.status) << joined(c.args);
    const std::map<std::string, std::string> after = treeOf(box);
    EXPECT_EQ(after.size(), before.size()) << joined(c.args) << "a file was left";
    for (const auto& [path, bytes] : after) {
      if (before.count(path) == 0) continue;
      std::string want = before.at(path);
      if (c.args[0] == "--in-place" && want.find('\0') == std::string::npos &&
          path.find("/h") == std::string::npos) {
        for (std::size_t at = 0; (at = want.find("BEGIN\nEND\n", at)) != std::string::npos;)
          want.replace(at, 10, "begin\nend\n");
      }
      EXPECT_TRUE(bytes == want) << joined(c.args) << path << ": " << bytes.size() << " bytes";
    }
  }
  ::close(devNull);
}

// `recase --in-place d 2>&1 | head -1`: the first line closed the pipe, SIGPIPE ended the run
// (141) and left new files behind. Now lines to a closed standard error are dropped and the run
// ends as it would; a closed output still ends it by SIGPIPE, but with nothing left behind.
TEST_F(InPlaceFaultTest, AClosedPipeOnStandardErrorEndsNoRun) {
  const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  struct Case {
    std::vector<std::string> args;
    bool closedOutput;  // else standard error is the closed pipe
    int status, signal;
  };
  const std::vector<Case> cases = {
      {{"--in-place", "d"}, false, 16, 0},
      {{"--check", "d"}, false, 16, 0},
      {{"--check", "d"}, true, -1, SIGPIPE},
      {{"--diff", "d"}, true, -1, SIGPIPE},
  };
  for (const Case& c : cases) {
    fs::remove_all(box.path("d"));
    fs::create_directories(box.path("d/sub"));
    writeMixedTree();
    const std::map<std::string, std::string> before = treeOf(box);
    int pipeFds[2];
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    ::close(pipeFds[0]);  // the reader is gone before the first line
    const Ended ended = c.closedOutput ? runWith(c.args, devNull, pipeFds[1], devNull)
                                       : runWith(c.args, devNull, devNull, pipeFds[1]);
    ::close(pipeFds[1]);
    EXPECT_EQ(ended.signal, c.signal) << joined(c.args);
    EXPECT_EQ(ended.status, c.status) << joined(c.args);
    const std::map<std::string, std::string> after = treeOf(box);
    EXPECT_EQ(after.size(), before.size()) << joined(c.args) << "a file was left";
    if (c.args[0] != "--in-place") continue;
    for (const auto& [path, bytes] : after) {
      if (before.count(path) == 0) continue;
      const bool converts =
          before.at(path).find('\0') == std::string::npos && path.find("/h") == std::string::npos;
      EXPECT_EQ(bytes.starts_with("begin\nend\n"), converts) << path;
    }
  }
  ::close(devNull);
}

// A new file that a killed run left (".recase-PID-N") is removed by the next in-place run, which
// says so; one whose process still runs, one written within the last minute, and anything a
// run that only reads finds, stay.
TEST_F(InPlaceFaultTest, AnInPlaceRunRemovesNewFilesThatAnEndedRunLeft) {
  pid_t ended = 4000000;
  while (::kill(ended, 0) == 0 || errno != ESRCH) --ended;
  const std::string stale = "d/.recase-" + std::to_string(ended) + "-7";
  const std::string fresh = "d/sub/.recase-" + std::to_string(ended) + "-8";
  const std::string running = "d/.recase-" + std::to_string(::getpid()) + "-9";
  for (const std::string& name : {stale, fresh, running}) box.write(name, "half a file");
  const timespec old[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, box.path(stale).c_str(), old, 0), 0);
  ASSERT_EQ(::utimensat(AT_FDCWD, box.path(running).c_str(), old, 0), 0);
  box.write("d/a.pas", "BEGIN\n");
  const RunResult check = box.run({"--check", "d"});
  EXPECT_EQ(check.status, 1);
  EXPECT_TRUE(box.exists(stale));
  const RunResult inPlace = box.run({"--in-place", "d"});
  EXPECT_EQ(inPlace.status, 0) << inPlace.errors;
  EXPECT_EQ(inPlace.errors, "recase: removed " + stale +
                                ", a new file that an ended run left\n1 file respelled, 0 "
                                "unchanged, 0 refused\n");
  EXPECT_FALSE(box.exists(stale));
  EXPECT_TRUE(box.exists(fresh));
  EXPECT_TRUE(box.exists(running));
}

// Too little memory (a limit on the address space, which counts the threads' stacks too):
// a worker's std::bad_alloc used to escape while the refusal of its file was made, or halfway
// through the shared counts of --learn, and std::terminate ended the run (134). Now every mode
// refuses the file that does not fit or ends with the report and 203, and leaves no new file.
TEST_F(InPlaceFaultTest, TooLittleMemoryRefusesOrEndsWith203) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
  // Many identifiers spelled many ways, so that --learn needs much memory too.
  std::uint32_t seed = 1;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  std::vector<std::string> texts;
  for (int f = 0; f < 100; ++f) {
    std::string text;
    while (text.size() < 256 * 1024) {
      std::string word;
      for (std::uint32_t n = 3 + next() % 7; n > 0; --n)
        word += static_cast<char>('a' + next() % 26);
      text += "BEGIN " + word + " := X" + word + "; END\n";
    }
    texts.push_back(text);
  }
  for (const long megabytes : {20, 40, 60, 100}) {
    for (const std::string mode : {"--in-place", "--check", "--diff", "--learn"}) {
      fs::remove_all(box.path("d"));
      fs::create_directories(box.path("d"));
      for (std::size_t f = 0; f < texts.size(); ++f)
        box.write("d/f" + std::to_string(100 + f) + ".pas", texts[f]);
      const MergedRun run = runMerged(box, {"-q", mode, "d"}, [megabytes] {
        const rlimit limit{static_cast<rlim_t>(megabytes) << 20, static_cast<rlim_t>(megabytes)
                                                                     << 20};
        ::setrlimit(RLIMIT_AS, &limit);
      });
      const std::string name = mode + " under " + std::to_string(megabytes) + " MB";
      EXPECT_EQ(run.ended.signal, 0) << name;
      const int status = run.ended.status;
      EXPECT_TRUE(status == 0 || status == 1 || status == 16 || status == 203) << name << status;
      if (status == 203) {
        EXPECT_TRUE(holdsFatalReport(run.messages, 203)) << name;
      }
      std::size_t f = 0;
      for (const auto& [path, bytes] : treeOf(box)) {
        ASSERT_FALSE(path.find("/.recase-") != std::string::npos) << name << ": left " << path;
        std::string converted = texts[f++];
        for (std::size_t at = 0; (at = converted.find("BEGIN ", at)) != std::string::npos;)
          converted.replace(at, 5, "begin");
        for (std::size_t at = 0; (at = converted.find("; END", at)) != std::string::npos;)
          converted.replace(at + 2, 3, "end");
        EXPECT_TRUE(bytes == texts[f - 1] || (mode == "--in-place" && bytes == converted))
            << name << path;
      }
    }
  }
}

// A process limit that lets no thread start (`prlimit --nproc=1:1`, as a plain user): --learn
// ended with 134 from an uncaught std::system_error; now it does on fewer threads what the
// others would have done, as the pool of file tasks does, and finds what it finds with them.
TEST_F(InPlaceFaultTest, LearnGoesOnWhenNoThreadCanStart) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers' check at the exit needs a thread of its own";
  for (int f = 0; f < 40; ++f)
    box.write("d/f" + std::to_string(f) + ".pas", "BEGIN MyName := myname; END\n");
  const RunResult threads = box.run({"--learn", "d"});
  ASSERT_EQ(threads.status, 0) << threads.errors;
  const bool root = ::geteuid() == 0;
  if (root) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(box.dir()))
      ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(box.dir().c_str(), 65534, 65534), 0);
  }
  const std::string outputPath = box.dir() + ".out";
  writeFileBytes(outputPath, "");
  const int out = ::open(outputPath.c_str(), O_WRONLY | O_CLOEXEC);
  const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  const Ended ended = waitFor(launch(box, {"-q", "--learn", "d"}, devNull, out, devNull, [root] {
    // The limit counts every process of the user; root is not held to it.
    if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(126);
    const rlimit one{1, 1};
    ::setrlimit(RLIMIT_NPROC, &one);
  }));
  ::close(out);
  ::close(devNull);
  EXPECT_EQ(ended.signal, 0);
  EXPECT_EQ(ended.status, 0);
  EXPECT_EQ(readFileBytes(outputPath), threads.output);
  std::remove(outputPath.c_str());
}

// Named special files: --check and --learn read /dev/zero until memory ran out, and a FIFO
// without a writer held the run for ever. The runs that look at a file's text refuse them, as
// --in-place does; the plain conversion to the output still reads anything, as cat does.
TEST_F(InPlaceFaultTest, NamedSpecialFilesAreRefused) {
  ASSERT_EQ(::mkfifo(box.path("d/fifo.pas").c_str(), 0644), 0);
  fs::create_symlink("/dev/zero", box.path("d/zero.pas"));
  box.write("d/a.pas", "BEGIN\n");
  struct Case {
    std::vector<std::string> args;
    std::string refused;
  };
  const std::vector<Case> cases = {
      {{"--check", "d/zero.pas", "d/a.pas"}, "d/zero.pas"},
      {{"--learn", "d/zero.pas", "d/a.pas"}, "d/zero.pas"},
      {{"--diff", "d/fifo.pas", "d/a.pas"}, "d/fifo.pas"},
      {{"--check", "d/fifo.pas", "d/a.pas"}, "d/fifo.pas"},
      {{"--in-place", "d/fifo.pas", "d/a.pas"}, "d/fifo.pas"},
  };
  for (const Case& c : cases) {
    const std::string messagesPath = box.dir() + ".messages";
    writeFileBytes(messagesPath, "");
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const int messages = ::open(messagesPath.c_str(), O_WRONLY | O_CLOEXEC);
    const pid_t pid = launch(box, c.args, devNull, devNull, messages, [] {
      // Reading without end comes to an end (the sanitizers need more address space).
      const rlimit limit{512 << 20, 512 << 20};
      if (!kSanitized) ::setrlimit(RLIMIT_AS, &limit);
      ::alarm(20);  // and so does waiting for ever
    });
    ::close(devNull);
    ::close(messages);
    const Ended ended = waitFor(pid);
    const std::string said = readFileBytes(messagesPath);
    std::remove(messagesPath.c_str());
    EXPECT_EQ(ended.signal, 0) << joined(c.args);
    EXPECT_EQ(ended.status, 16) << joined(c.args) << visible(said);
    EXPECT_NE(said.find("recase: " + c.refused + ": not a regular file"), std::string::npos)
        << joined(c.args) << visible(said);
  }
}

// Names with control bytes (ESC, CR, LF) were written as they are by --check and in messages: a
// name could clear the terminal or pass for two lines. They are quoted as the diff quotes them.
TEST_F(InPlaceFaultTest, NamesWithControlBytesAreQuoted) {
  box.write("d/\x1B[2Jx.pas", "BEGIN\n");
  box.write("d/two\nlines.pas", std::string("BEGIN\0\n", 7));
  box.write("d/back\r.pas", "BEGIN myname; MyName\n");
  box.write("d/plain name.pas", "BEGIN\n");
  const RunResult check = box.run({"--check", "d"});
  EXPECT_EQ(check.status, 16);
  EXPECT_EQ(check.output, "\"d/\\033[2Jx.pas\"\n\"d/back\\r.pas\"\nd/plain name.pas\n");
  EXPECT_EQ(check.errors,
            "recase: \"d/two\\nlines.pas\": a binary file (it holds a NUL byte)\n"
            "3 files would be respelled, 0 unchanged, 1 refused\n");
  const RunResult report = box.run({"-q", "--learn", "--report", "d"});
  EXPECT_EQ(report.output, "myname 1, MyName 1 \"d/back\\r.pas\":1\n");
}

// A write to a file while the in-place run writes its new one, with the write time set back
// after it (`touch -d`): the check of the write time and inode let the rename go on and the
// write was lost, reported as respelled. The change time tells, and the file is refused.
TEST_F(InPlaceFaultTest, AWriteDuringTheRunIsNotLost) {
  std::string text;
  while (text.size() < (kSanitized ? 16 : 96) << 20) text += "BEGIN x; END\n";
  for (int attempt = 0; attempt < 3; ++attempt) {
    box.write("d/big.pas", text);
    struct stat before {};
    ASSERT_EQ(::stat(box.path("d/big.pas").c_str(), &before), 0);
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const std::string messagesPath = box.dir() + ".messages";
    writeFileBytes(messagesPath, "");
    const int messages = ::open(messagesPath.c_str(), O_WRONLY | O_CLOEXEC);
    const pid_t pid = launch(box, {"--in-place", "d"}, devNull, devNull, messages);
    ::close(devNull);
    ::close(messages);
    // Once the new file is there the file has been read: it is written to, and its write time
    // set back.
    bool written = false;
    for (int wait = 0; wait < 200000 && !written; ++wait) {
      for (const fs::directory_entry& entry : fs::directory_iterator(box.path("d"))) {
        if (!entry.path().filename().string().starts_with(".recase-")) continue;
        const int fd = ::open(box.path("d/big.pas").c_str(), O_WRONLY | O_CLOEXEC);
        written = fd >= 0 && ::pwrite(fd, "XEGIN", 5, 0) == 5;
        ::close(fd);
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ::utimensat(AT_FDCWD, box.path("d/big.pas").c_str(), times, 0);
        break;
      }
    }
    const Ended ended = waitFor(pid);
    const std::string said = readFileBytes(messagesPath);
    std::remove(messagesPath.c_str());
    if (!written) continue;  // the run was done before the new file was seen
    EXPECT_EQ(ended.status, 16) << visible(said);
    EXPECT_NE(said.find("d/big.pas: changed while it was being converted"), std::string::npos)
        << visible(said);
    EXPECT_EQ(readFileBytes(box.path("d/big.pas")).substr(0, 12), "XEGIN x; END");
    return;
  }
  GTEST_SKIP() << "the run never wrote its new file long enough to be seen";
}

// The value of the extended attribute `name` of `path`; empty when it has none.
std::string attributeOf(const std::string& path, const char* name) {
  char value[256];
  const ssize_t n = ::lgetxattr(path.c_str(), name, value, sizeof value);
  return n < 0 ? std::string() : std::string(value, static_cast<std::size_t>(n));
}

// A file's extended attribute and another's access list were dropped by the replace, and the run
// said "2 files respelled". The new file takes them before the rename.
TEST_F(InPlaceFaultTest, ExtendedAttributesAndAccessListsAreKept) {
  box.write("d/note.pas", "BEGIN\n");
  box.write("d/acl.pas", "BEGIN\n");
  if (::setxattr(box.path("d/note.pas").c_str(), "user.note", "kept", 4, 0) != 0)
    GTEST_SKIP() << "no user attributes here";
  // An access list that lets user 65534 read: owner rw, that user r, group r, mask r, others r.
  const auto entry = [](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
    std::string bytes(8, '\0');
    std::memcpy(bytes.data(), &tag, 2);
    std::memcpy(bytes.data() + 2, &perm, 2);
    std::memcpy(bytes.data() + 4, &id, 4);
    return bytes;
  };
  const std::uint32_t version = 2, none = 0xFFFFFFFF;
  std::string acl(reinterpret_cast<const char*>(&version), 4);
  acl += entry(0x01, 6, none) + entry(0x02, 4, 65534) + entry(0x04, 4, none) +
         entry(0x10, 4, none) + entry(0x20, 4, none);
  if (::setxattr(box.path("d/acl.pas").c_str(), "system.posix_acl_access", acl.data(), acl.size(),
                 0) != 0)
    GTEST_SKIP() << "no access lists here";
  const RunResult run = box.run({"--in-place", "d"});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(box.read("d/note.pas"), "begin\n");
  EXPECT_EQ(box.read("d/acl.pas"), "begin\n");
  EXPECT_EQ(attributeOf(box.path("d/note.pas"), "user.note"), "kept");
  EXPECT_EQ(attributeOf(box.path("d/acl.pas"), "system.posix_acl_access"), acl);
}

// A directory of the tree swapped for a link to another place while the run goes on: paths
// opened again as strings followed it, and the in-place run rewrote a file outside the tree
// (--diff read it the same way). Now the link is never looked at: a file is opened in the
// directory the walk listed, held open, and replaced there, wherever that directory was moved
// meanwhile; and where the process may hold few descriptors (a limit of 200 open files holds no
// directory), the path below the directory named is opened again without following a link, and
// the file is refused.
TEST_F(InPlaceFaultTest, ADirectorySwappedForALinkLeadsNowhereElse) {
  std::string text;
  while (text.size() < (kSanitized ? 16 : 64) << 20) text += "BEGIN x; END\n";
  for (const bool held : {true, false}) {
    for (const std::string mode : {"--in-place", "--diff"}) {
      const std::string what = mode + (held ? ", held" : ", opened again");
      fs::remove_all(box.path("d"));
      fs::remove_all(box.path("outside"));
      fs::create_directories(box.path("d/sub"));
      fs::create_directories(box.path("outside"));
      box.write("d/a.pas", text);
      box.write("d/sub/x.pas", "BEGIN\n");
      box.write("outside/x.pas", "BEGIN outside\n");
      const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
      const std::string outputPath = box.dir() + ".out";
      writeFileBytes(outputPath, "");
      const int out = ::open(outputPath.c_str(), O_WRONLY | O_CLOEXEC);
      // On one CPU the files go one after the other: d/a.pas, long, then d/sub/x.pas.
      const pid_t pid = launch(box, {mode, "d"}, devNull, out, devNull, [held] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(0, &one);
        ::sched_setaffinity(0, sizeof one, &one);
        const rlimit few{200, 200};
        if (!held) ::setrlimit(RLIMIT_NOFILE, &few);
      });
      ::close(devNull);
      ::close(out);
      // The walk is over once the first file is being worked on: then d/sub becomes a link.
      bool swapped = false;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!swapped && std::chrono::steady_clock::now() < deadline) {
        const bool working = mode == "--diff" ? fs::file_size(outputPath) > 0 : [&] {
          for (const fs::directory_entry& entry : fs::directory_iterator(box.path("d")))
            if (entry.path().filename().string().starts_with(".recase-")) return true;
          return false;
        }();
        if (!working) continue;
        fs::rename(box.path("d/sub"), box.path("sub.old"));
        fs::create_directory_symlink("../outside", box.path("d/sub"));
        swapped = true;
      }
      const Ended ended = waitFor(pid);
      const std::string output = readFileBytes(outputPath);
      std::remove(outputPath.c_str());
      if (!swapped) {
        ADD_FAILURE() << what << ": the run was over before d/sub could be swapped";
        continue;
      }
      const std::string moved = box.read("sub.old/x.pas");
      fs::remove(box.path("d/sub"));
      fs::remove_all(box.path("sub.old"));
      EXPECT_EQ(box.read("outside/x.pas"), "BEGIN outside\n") << what;
      EXPECT_EQ(output.find("outside"), std::string::npos) << what;
      if (held) {
        EXPECT_EQ(moved, mode == "--in-place" ? "begin\n" : "BEGIN\n") << what;
        if (mode == "--diff") {
          EXPECT_NE(output.find("+begin\n"), std::string::npos) << what;
        }
        EXPECT_EQ(ended.status, mode == "--in-place" ? 0 : 1) << what;
      } else {
        EXPECT_EQ(moved, "BEGIN\n") << what;
        EXPECT_EQ(ended.status, 16) << what;
      }
    }
  }
}

// Power lost during or right after an in-place run: the new files were renamed without a sync,
// so that a file could be empty after the crash. The run, traced, must sync each new file's
// bytes (a sync of its file system, after the file was written and closed) before it renames
// the file, and sync once more after its last rename, so that the directories keep the names.
TEST_F(InPlaceFaultTest, NewFilesAreSyncedBeforeTheirRenames) {
  const char* strace = "/usr/bin/strace";
  if (::access(strace, X_OK) != 0) GTEST_SKIP() << "no strace to trace the run with";
  for (int i = 0; i < 40; ++i)
    box.write("d/" + std::string(i % 2 ? "sub/" : "") + "f" + std::to_string(i) + ".pas",
              "BEGIN\nEND\n");
  box.write("d/same.pas", "begin\n");
  const std::string log = box.dir() + ".trace";
  const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  const Ended ended = waitFor(launch(
      box,
      {"-f", "-qq", "-e", "trace=openat,close,syncfs,fsync,fdatasync,rename,renameat,renameat2",
       "-o", log, box.binary(), "--in-place", "d"},
      devNull, devNull, devNull, [] { ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1); }, strace));
  ::close(devNull);
  const std::string trace = readFileBytes(log);
  std::remove(log.c_str());
  if (ended.status != 0 && trace.find("openat(") == std::string::npos)
    GTEST_SKIP() << "strace cannot trace here";
  ASSERT_EQ(ended.status, 0);
  EXPECT_EQ(box.read("d/sub/f1.pas"), "begin\nend\n");
  // The trace's calls, "PID call(args) = result", each with the lines where it started and
  // ended: a call that another thread's met is written as its start ("<unfinished ...>") and,
  // later, its end ("<... call resumed>").
  struct Call {
    std::string pid, text;
    std::size_t start, end;
  };
  std::vector<Call> calls;
  std::map<std::string, std::pair<std::string, std::size_t>> unfinished;  // by pid
  std::size_t index = 0;
  for (std::size_t at = 0; at < trace.size(); ++index) {
    const std::size_t stop = std::min(trace.find('\n', at), trace.size());
    const std::string line = trace.substr(at, stop - at);
    at = stop + 1;
    const std::size_t space = line.find(' ');
    const std::string pid = line.substr(0, space);
    const std::string rest = line.substr(line.find_first_not_of(' ', space));
    if (const std::size_t cut = rest.find(" <unfinished ...>"); cut != std::string::npos) {
      unfinished[pid] = {rest.substr(0, cut), index};
    } else if (rest.starts_with("<... ")) {
      const auto started = unfinished.find(pid);
      if (started == unfinished.end()) continue;
      calls.push_back({pid, started->second.first + rest.substr(rest.find('>') + 1),
                       started->second.second, index});
      unfinished.erase(started);
    } else {
      calls.push_back({pid, rest, index, index});
    }
  }
  const std::regex made(R"re(^openat\(\d+, "(\.recase-\d+-\d+)", .*O_CREAT.*= (\d+)$)re");
  const std::regex renamed(R"re(^renameat2?\(\d+, "(\.recase-\d+-\d+)", \d+, "[^"]+".*= 0$)re");
  const std::regex closed(R"re(^close\((\d+)\))re");
  std::map<std::string, std::string> openNew;   // by pid and descriptor: the new file's name
  std::map<std::string, std::size_t> closedAt;  // by name: where its bytes were all written
  std::vector<const Call*> syncs;
  std::vector<std::pair<std::string, const Call*>> renames;
  for (const Call& call : calls) {
    std::smatch match;
    if (std::regex_search(call.text, match, made)) {
      openNew[call.pid + "/" + match[2].str()] = match[1];
    } else if (std::regex_search(call.text, match, closed)) {
      const auto open = openNew.find(call.pid + "/" + match[1].str());
      if (open == openNew.end()) continue;
      closedAt[open->second] = call.start;
      openNew.erase(open);
    } else if (call.text.starts_with("syncfs(") && call.text.ends_with("= 0")) {
      syncs.push_back(&call);
    } else if (std::regex_search(call.text, match, renamed)) {
      renames.push_back({match[1], &call});
    }
  }
  ASSERT_EQ(renames.size(), 40u) << trace;
  std::size_t lastRename = 0;
  for (const auto& [name, rename] : renames) {
    ASSERT_EQ(closedAt.count(name), 1u) << name << " was not made and closed\n" << trace;
    const std::size_t written = closedAt[name];
    const bool synced = std::any_of(syncs.begin(), syncs.end(), [&](const Call* sync) {
      return sync->start > written && sync->end < rename->start;
    });
    EXPECT_TRUE(synced) << name << " was renamed without a sync after its writing\n" << trace;
    lastRename = std::max(lastRename, rename->end);
  }
  EXPECT_TRUE(std::any_of(syncs.begin(), syncs.end(),
                          [&](const Call* sync) { return sync->start > lastRename; }))
      << "no sync after the last rename\n"
      << trace;
}

}  // namespace
}  // namespace recase::e2e
