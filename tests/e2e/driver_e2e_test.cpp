// Start-up through the built program: settings from the configuration file next to it and the
// command line, the help run, --version, the missing-input check and Ctrl-C.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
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

std::vector<std::string> folderListing(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    names.push_back(entry.path().string());
  std::sort(names.begin(), names.end());
  return names;
}

constexpr const char* kHelp = "recase help\r\n  -H  this text\r\n";

// Every spelling of the help run shows the help file, whatever else is asked for: exit 0 for
// --help, 1 for the others.
TEST(HelpRunTest, EverySpellingShowsTheHelpFile) {
  struct Case {
    std::vector<std::string> args;
    std::string config;
    int status = 1;
  };
  const std::vector<Case> cases = {
      {{"-H"}, ""},
      {{"-h"}, ""},
      {{"-?"}, ""},
      {{"/?"}, ""},
      {{"/H"}, ""},
      {{"/h"}, ""},
      {{"--help"}, "", 0},
      {{"--HELP"}, "", 0},
      {{"-help"}, ""},
      {{"-M", "-H"}, ""},  // the help run wins over the make run
      {{"-H", "-M"}, ""},
      {{"-M", "--help"}, "", 0},
      {{"-H", "--help"}, "", 0},
      {{"--version", "-H"}, ""},  // and over --version
      {{"-H", "--version"}, ""},
      {{"-Rmissing.txt", "-H"}, ""},  // and over the missing-input check
      {{"", "-H", ""}, ""},
      {{}, "-H\r\n"},
      {{"--help"}, "-H\r\n", 0},
      {{"-A"}, "-M\n-h\n"},
  };
  for (const Case& c : cases) {
    Sandbox box;
    box.write("recase.HLP", kHelp);
    if (!c.config.empty()) box.write("recase.CFG", c.config);
    const RunResult result = box.run(c.args);
    EXPECT_EQ(result.status, c.status) << joined(c.args);
    EXPECT_EQ(result.output, kHelp) << joined(c.args);
    EXPECT_EQ(result.errors, "") << joined(c.args);
  }
}

TEST(HelpRunTest, WithoutAHelpFileNothingIsWritten) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-H"}, {"--help"}, {"-H", "-M"}, {"-H", "--version"}}) {
    Sandbox box;
    const RunResult result = box.run(args);
    EXPECT_EQ(result.status, args[0] == "--help" ? 0 : 1) << joined(args);
    EXPECT_EQ(result.output, "") << joined(args);
  }
  Sandbox box;
  fs::create_directory(box.path("recase.HLP"));  // a directory is no help file
  const RunResult result = box.run({"-H"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "");
}

TEST(HelpRunTest, TheHelpFileIsTheOneNextToTheProgram) {
  Sandbox box;
  fs::create_directory(box.path("dic"));
  box.write("dic/other.HLP", "other help\r\n");
  box.write("other.HLP", "other help\r\n");
  for (const std::string& p :
       std::vector<std::string>{"-Pdic/other", "-Pother", "-P" + box.path("dic/other.x")}) {
    EXPECT_EQ(box.run({p, "-H"}).output, "") << p;  // none next to the program
    box.write("recase.HLP", kHelp);
    EXPECT_EQ(box.run({p, "-H"}).output, kHelp) << p;
    fs::remove(box.path("recase.HLP"));
  }
}

TEST(VersionTest, PrintsTheVersionAndExitsZero) {
  const std::vector<std::vector<std::string>> cases = {
      {"--version"},       {"--VERSION"},
      {"--version", "-M"},                                  // it wins over the make run
      {"-M", "--version"}, {"--version", "-Rmissing.txt"},  // and over the missing-input check
  };
  for (const std::vector<std::string>& args : cases) {
    Sandbox box;
    box.write("recase.HLP", kHelp);
    const RunResult result = box.run(args);
    EXPECT_EQ(result.status, 0) << joined(args);
    EXPECT_EQ(result.output, "recase 1.0.0\r\n") << joined(args);
  }
}

// An unknown option with two dashes, from the command line or the configuration file: one line
// on standard error that names it, status 64, and nothing else happens (no help, no make run,
// no conversion). One with a single dash is still ignored.
TEST(UsageErrorTest, AnUnknownLongOptionIsStatus64AndNothingElse) {
  struct Case {
    std::vector<std::string> args;
    std::string config;
    int status;
    std::string message;  // "CFG" stands for the configuration file's path
  };
  const std::string see = " (see 'recase --help')\r\n";
  const std::vector<Case> cases = {
      {{"--chekc"}, "", 64, "recase: unknown option '--chekc'" + see},
      {{"-Rin.pas", "-Wout.pas", "--Frob"}, "", 64, "recase: unknown option '--Frob'" + see},
      {{"--x", "--y"}, "", 64, "recase: unknown option '--x'" + see},
      {{"-M", "--chekc"}, "", 64, "recase: unknown option '--chekc'" + see},
      {{"--chekc", "-H"}, "", 64, "recase: unknown option '--chekc'" + see},
      {{"--version", "--help=me"}, "", 64, "recase: unknown option '--help=me'" + see},
      {{"-Rin.pas"}, "-U\r\n--chekc\r\n", 64, "recase: unknown option '--chekc' in CFG" + see},
      {{"-Xyz", "-Rmissing.pas"}, "", 13, "missing.pas is not exsisted!\r\n"},
  };
  for (const Case& c : cases) {
    Sandbox box;
    box.write("recase.HLP", kHelp);
    box.write("recase.KEY", "begin\r\n");
    box.write("in.pas", "BEGIN\r\n");
    if (!c.config.empty()) box.write("recase.CFG", c.config);
    const std::vector<std::string> before = folderListing(box.dir());
    const RunResult result = box.run(c.args, "BEGIN\r\n");
    std::string message = c.message;
    if (const std::size_t at = message.find("CFG"); at != std::string::npos)
      message.replace(at, 3, std::filesystem::canonical(box.dir()).string() + "/recase.CFG");
    EXPECT_EQ(result.status, c.status) << joined(c.args);
    EXPECT_EQ(result.errors, message) << joined(c.args);
    EXPECT_EQ(result.output, "") << joined(c.args);
    EXPECT_EQ(folderListing(box.dir()), before) << joined(c.args) << ": no file made";
  }
}

// The project file .recase: the nearest one from the current directory upward, read after
// recase.CFG and before the command line, with a relative -P taken from its own directory.
TEST(ProjectFileTest, TheNearestOneAppliesBetweenConfigAndCommandLine) {
  struct Case {
    std::string workDir;
    std::vector<std::string> args;
    int status;
    std::string output, errors;  // "DIR" stands for the folder's real path
  };
  const std::vector<Case> cases = {
      {"proj/src/deep", {}, 0, "MyWord\nEnd\n", ""},  // -U from .recase over -D from recase.CFG
      {"proj", {}, 0, "MyWord\nEnd\n", ""},
      {"proj/src/deep", {"-D"}, 0, "MyWord\nEnd\n\r\n", ""},  // the command line wins
      {".", {}, 0, "myword\nend\n\r\n", ""},  // above the project: none, so DOS text
      {"proj/other",
       {},
       2,
       "",
       "Runtime error 002 at XXXX.\r\nrecase: cannot open DIR/proj/other/none.$$$: No such file "
       "or directory\r\n"},  // the nearest one, though it names no dictionary
      {"proj/bad",
       {},
       64,
       "",
       "recase: unknown option '--chekc' in DIR/proj/bad/.recase (see 'recase --help')\r\n"},
      // The nearest one, though it is not read (a symbolic link is never followed): passed over
      // with a warning, neither the options of proj/.recase nor an end of the run.
      {"proj/loop",
       {},
       0,
       "myword\nend\n\r\n",
       "recase: warning: DIR/proj/loop/.recase is not read: a symbolic link\r\n"},
      // One that would choose the output file: a project file says how files are converted,
      // never where the output goes.
      {"proj/foreign",
       {},
       64,
       "",
       "recase: DIR/proj/foreign/.recase line 1: -Wstolen.txt chooses the run, which a project "
       "file may not do (see 'recase --help')\r\n"},
  };
  for (const Case& c : cases) {
    Sandbox box;
    box.write("recase.CFG", "-D\r\n");
    box.write("recase.KEY", "end\r\n");
    for (const std::string dir :
         {"proj/src/deep", "proj/dic", "proj/other", "proj/bad", "proj/loop", "proj/foreign"})
      fs::create_directories(box.path(dir));
    box.write("proj/dic/my.KEY", "MyWord\r\nEnd\r\n");
    ASSERT_EQ(box.run({"-M"}).status, 2);
    ASSERT_EQ(box.run({"-M", "-Pproj/dic/my"}).status, 2);
    box.write("proj/.recase", "-Pdic/my\n-U\n");
    box.write("proj/other/.recase", "-pnone\n");
    box.write("proj/bad/.recase", "-U\n--chekc\n");
    fs::create_symlink(".recase", box.path("proj/loop/.recase"));
    box.write("proj/foreign/.recase", "-Wstolen.txt\n");
    const RunResult result = box.run(c.args, "myword\nend\n", "", c.workDir);
    std::string errors = c.errors;
    if (const std::size_t at = errors.find("DIR"); at != std::string::npos)
      errors.replace(at, 3, fs::canonical(box.dir()).string());
    std::string gotErrors = result.errors;
    if (gotErrors.starts_with("Runtime error ")) gotErrors.replace(21, 9, "XXXX");
    EXPECT_EQ(result.status, c.status) << c.workDir << " " << joined(c.args);
    EXPECT_EQ(result.output, c.output) << c.workDir << " " << joined(c.args);
    EXPECT_EQ(gotErrors, errors) << c.workDir << " " << joined(c.args);
  }
}

// Whether a project file is read: only a regular file, opened without following a link, that
// no other user may change (a .recase planted in a shared folder such as /tmp would otherwise
// choose the options of every run below it); one that is not trusted is passed over with one
// line, and the run goes on. A checkout of another user, in a folder only that user may write,
// is read. A project file never chooses the run itself.
TEST(ProjectFileTest, OnlyATrustedFileIsReadAndItSaysHowFilesAreConverted) {
  if (::geteuid() != 0) GTEST_SKIP() << "the files of other users need root";
  constexpr uid_t kUser = 65534, kOther = 4321;
  struct Case {
    std::string what;
    std::string recase;  // the bytes of proj/.recase
    uid_t owner;         // of proj/.recase
    mode_t mode;         // of proj/.recase
    uid_t dirOwner;      // of proj
    mode_t dirMode;      // of proj
    int status;
    std::string messages;  // "DIR" stands for the folder's real path; "" with status 0: read
  };
  const std::string unix = "-U\n";
  const std::string big = "-U\n" + std::string(64 * 1024 - 3, '\n');
  const std::vector<Case> cases = {
      {"own file", unix, kUser, 0644, kUser, 0755, 0, ""},
      {"own file, own group may write", unix, kUser, 0664, kUser, 0755, 0, ""},
      {"root's file", unix, 0, 0644, 0, 0755, 0, ""},
      {"another user's checkout", unix, kOther, 0644, kOther, 0755, 0, ""},
      {"another user's in the user's folder", unix, kOther, 0644, kUser, 0755, 0, ""},
      {"64 KiB", big, kUser, 0644, kUser, 0755, 0, ""},
      {"anyone may write it", unix, kUser, 0666, kUser, 0755, 0,
       "recase: warning: DIR/proj/.recase is not read: other users may write it\r\n"},
      {"another user's that its group may write", unix, kOther, 0664, kOther, 0755, 0,
       "recase: warning: DIR/proj/.recase is not read: other users may write it\r\n"},
      {"another user's in a shared folder", unix, kOther, 0644, 0, 01777, 0,
       "recase: warning: DIR/proj/.recase is not read: another user's, in a directory that "
       "others may write\r\n"},
      {"a FIFO, never waited on", "FIFO", kUser, 0644, kUser, 0755, 0,
       "recase: warning: DIR/proj/.recase is not read: not a regular file\r\n"},
      {"over 64 KiB", big + "\n", kUser, 0644, kUser, 0755, 64,
       "recase: DIR/proj/.recase: longer than 65536 bytes (see 'recase --help')\r\n"},
      {"-W", "-U\n-Wout.txt\n", kUser, 0644, kUser, 0755, 64,
       "recase: DIR/proj/.recase line 2: -Wout.txt chooses the run, which a project file may not "
       "do (see 'recase --help')\r\n"},
      {"-R", "-rin.txt\n", kUser, 0644, kUser, 0755, 64,
       "recase: DIR/proj/.recase line 1: -rin.txt chooses the run, which a project file may not "
       "do (see 'recase --help')\r\n"},
      {"-M", "\r\n-make\r\n", kUser, 0644, kUser, 0755, 64,
       "recase: DIR/proj/.recase line 2: -make chooses the run, which a project file may not "
       "do (see 'recase --help')\r\n"},
      {"--in-place", "--In-Place\n", kUser, 0644, kUser, 0755, 64,
       "recase: DIR/proj/.recase line 1: --In-Place chooses the run, which a project file may not "
       "do (see 'recase --help')\r\n"},
      {"--check", "--check\n", kUser, 0644, kUser, 0755, 64,
       "recase: DIR/proj/.recase line 1: --check chooses the run, which a project file may not "
       "do (see 'recase --help')\r\n"},
      {"-H", "-H\n", kUser, 0644, kUser, 0755, 64,
       "recase: DIR/proj/.recase line 1: -H chooses the run, which a project file may not "
       "do (see 'recase --help')\r\n"},
  };
  for (const Case& c : cases) {
    Sandbox box;
    box.write("recase.CFG", "-D\r\n");
    box.write("recase.KEY", "end\r\n");
    ASSERT_EQ(box.run({"-M"}).status, 2);
    box.write("in.txt", "END\n");
    fs::create_directories(box.path("proj"));
    if (c.recase == "FIFO") {
      ASSERT_EQ(::mkfifo(box.path("proj/.recase").c_str(), 0644), 0);
    } else {
      box.write("proj/.recase", c.recase);
    }
    for (const auto& entry : fs::recursive_directory_iterator(box.dir()))
      ASSERT_EQ(::lchown(entry.path().c_str(), kUser, kUser), 0);
    ASSERT_EQ(::chown(box.dir().c_str(), kUser, kUser), 0);
    ASSERT_EQ(::chown(box.path("proj/.recase").c_str(), c.owner, c.owner), 0);
    ASSERT_EQ(::chmod(box.path("proj/.recase").c_str(), c.mode), 0);
    ASSERT_EQ(::chown(box.path("proj").c_str(), c.dirOwner, c.dirOwner), 0);
    ASSERT_EQ(::chmod(box.path("proj").c_str(), c.dirMode), 0);
    const MergedRun run = runMerged(
        box, {},
        [] {
          if (::setgid(kUser) != 0 || ::setuid(kUser) != 0 || ::chdir("proj") != 0) ::_exit(126);
        },
        "in.txt");
    std::string messages = c.messages;
    if (const std::size_t at = messages.find("DIR"); at != std::string::npos)
      messages.replace(at, 3, fs::canonical(box.dir()).string());
    const bool read = c.status == 0 && c.messages.empty();
    const std::string output = c.status != 0 ? "" : read ? "end\n" : "end\n\r\n";
    EXPECT_EQ(run.ended.status, c.status) << c.what << ": " << run.messages;
    EXPECT_EQ(run.messages, messages + output) << c.what;
    EXPECT_FALSE(box.exists("proj/out.txt")) << c.what;
  }
}

// A named input that cannot be opened: one line, status 13, and nothing else happens.
TEST(MissingInputTest, OneLineStatus13AndNoOtherEffect) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"-Rin.txt"}, "in.txt is not exsisted!\r\n"},
      {{"-Rin.txt", "-Wout.txt"}, "in.txt is not exsisted!\r\n"},
      {{"-Wout.txt", "-rIn.TXT"}, "In.TXT is not exsisted!\r\n"},  // named as the option spelled it
      {{"-Rnodir/in.txt", "-Wout.txt"}, "nodir/in.txt is not exsisted!\r\n"},
      {{"-Rsub", "-Wout.txt"}, "sub is not exsisted!\r\n"},                  // a directory
      {{"", "-Rmy in.txt", "-Wout.txt"}, "my in.txt is not exsisted!\r\n"},  // spaces, empty word
      {{"-Rold.txt", "-Rin.txt", "-R", "-Wout.txt"}, "in.txt is not exsisted!\r\n"},
  };
  for (const Case& c : cases) {
    Sandbox box;
    fs::create_directory(box.path("sub"));
    const std::vector<std::string> before = folderListing(box.dir());
    const RunResult result = box.run(c.args);
    EXPECT_EQ(result.status, 13) << joined(c.args);
    EXPECT_EQ(result.errors, c.message) << joined(c.args);
    EXPECT_EQ(result.output, "") << joined(c.args);
    EXPECT_EQ(folderListing(box.dir()), before) << joined(c.args) << ": no file made";
  }
}

TEST(MissingInputTest, AnUnreadableFileIsMissing) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads a file without read access";
  Sandbox box;
  box.write("in.txt", "text\r\n");
  ASSERT_EQ(::chmod(box.path("in.txt").c_str(), 0), 0);
  const RunResult result = box.run({"-Rin.txt", "-Wout.txt"});
  EXPECT_EQ(result.status, 13);
  EXPECT_EQ(result.errors, "in.txt is not exsisted!\r\n");
  EXPECT_FALSE(box.exists("out.txt"));
}

// Opens the write end of `fifo` once the program has opened it for reading; -1 after 20 s.
int openWhenReaderCame(const std::string& fifo) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) return fd;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return -1;
}

// The program waits on a help or configuration file that never ends; Ctrl-C ends it with 255
// and no message.
TEST(InterruptTest, CtrlCEndsTheRunWith255AndNoMessage) {
  struct Case {
    std::string fifo;
    std::vector<std::string> args;
  };
  for (const Case& c : {Case{"recase.HLP", {"-H"}}, Case{"recase.CFG", {"-Rin.txt"}}}) {
    Sandbox box;
    box.write("in.txt", "text\r\n");
    ASSERT_EQ(::mkfifo(box.path(c.fifo).c_str(), 0600), 0);
    StartedRun run(box, c.args);
    // The program opens the file after its handler is in place.
    const int writer = openWhenReaderCame(box.path(c.fifo));
    ASSERT_GE(writer, 0) << c.fifo << " was never opened";
    run.sendSignal(SIGINT);
    const RunResult result = run.wait();
    ::close(writer);
    EXPECT_EQ(result.signal, 0) << c.fifo;
    EXPECT_EQ(result.status, 255) << c.fifo;
    EXPECT_EQ(result.output, "") << c.fifo;
    EXPECT_EQ(result.errors, "") << c.fifo;
  }
}

// Whether the process ignores and whether it catches SIGINT, from its status in /proc.
std::pair<bool, bool> sigintIgnoredAndCaught(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  bool ignored = false, caught = false;
  for (std::string line; std::getline(status, line);) {
    const std::uint64_t bit = std::uint64_t{1} << (SIGINT - 1);
    if (line.starts_with("SigIgn:"))
      ignored = (std::stoull(line.substr(7), nullptr, 16) & bit) != 0;
    if (line.starts_with("SigCgt:")) caught = (std::stoull(line.substr(7), nullptr, 16) & bit) != 0;
  }
  return {ignored, caught};
}

// Started with SIGINT ignored, as a shell starts its background jobs, the program keeps it
// ignored: SIGINT changes nothing, and a SIGTERM is what ends the run.
TEST(InterruptTest, AnIgnoredCtrlCStaysIgnored) {
  for (const bool startIgnored : {false, true}) {
    Sandbox box;
    ASSERT_EQ(::mkfifo(box.path("recase.HLP").c_str(), 0600), 0);
    struct sigaction ignore {
    }, saved{};
    ignore.sa_handler = SIG_IGN;
    if (startIgnored) {
      ASSERT_EQ(::sigaction(SIGINT, &ignore, &saved), 0);
    }
    StartedRun run(box, {"-H"});
    if (startIgnored) ::sigaction(SIGINT, &saved, nullptr);
    const int writer = openWhenReaderCame(box.path("recase.HLP"));
    ASSERT_GE(writer, 0);
    // The handler, if any, is in place once the help file is open.
    EXPECT_EQ(sigintIgnoredAndCaught(run.pid()), std::make_pair(startIgnored, !startIgnored));
    if (startIgnored) run.sendSignal(SIGINT);
    run.sendSignal(SIGTERM);
    const RunResult result = run.wait();
    ::close(writer);
    EXPECT_EQ(result.signal, SIGTERM) << startIgnored;
    EXPECT_EQ(result.output, "") << startIgnored;
  }
}

}  // namespace
}  // namespace recase::e2e
