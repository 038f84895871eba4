// The compiled dictionary under faults, through the built program: a make run that is stopped
// or fails leaves the old compiled file exactly as it was, and a conversion beside make runs
// reads the old file or the new one, whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/fault_support.h"
#include "tests/e2e/run_program.h"

namespace recase::e2e {
namespace {

namespace fs = std::filesystem;

// The names in the folder of `box` but the program itself.
std::vector<std::string> folderNames(const Sandbox& box) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(box.dir()))
    if (entry.path().filename() != "recase") names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Words "word00001" to "word<count>" in the spelling `first` gives the first letter, one a line.
std::string wordList(int count, char first) {
  std::string list;
  char word[32];
  for (int i = 1; i <= count; ++i) {
    std::snprintf(word, sizeof word, "%cord%05d\r\n", first, i);
    list += word;
  }
  return list;
}

// A make run that fails while it writes (here: at the file size limit, which a full disk does
// alike) used to leave a part of the compiled file in place of the old one; now the old one
// stays as it was and no new file is left beside it.
TEST(DictionaryFaultTest, AFailedMakeRunLeavesTheOldFile) {
  Sandbox box;
  box.write("recase.KEY", "begin\r\nend\r\n");
  ASSERT_EQ(box.run({"-M"}).status, 2);
  const std::string old = box.read("recase.$$$");
  ::chmod(box.path("recase.$$$").c_str(), 0640);
  box.write("recase.KEY", wordList(20000, 'W'));
  const std::vector<std::string> names = folderNames(box);
  const MergedRun run = runMerged(box, {"-M"}, [] {
    const rlimit limit{64 * 1024, 64 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  });
  EXPECT_EQ(run.ended.status, 101);
  EXPECT_TRUE(holdsFatalReport(run.messages, 101)) << visible(run.messages);
  EXPECT_EQ(box.read("recase.$$$"), old);
  EXPECT_EQ(folderNames(box), names) << "a temporary file was left";

  // Without the limit the new file takes the old one's place and its permission bits.
  EXPECT_EQ(box.run({"-M"}).status, 2);
  EXPECT_EQ(box.run({"-U"}, "WORD00007 begin\n").output, "Word00007 begin\n");
  struct stat info {};
  ASSERT_EQ(::stat(box.path("recase.$$$").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(folderNames(box), names);
}

// A compiled file that is a symbolic link stays one: the file it leads to is replaced.
TEST(DictionaryFaultTest, AMakeRunThroughALinkKeepsTheLink) {
  Sandbox box;
  fs::create_directory(box.path("real"));
  box.write("real/dict.$$$", "old\r\n");
  fs::create_symlink("real/dict.$$$", box.path("recase.$$$"));
  box.write("recase.KEY", "begin\r\n");
  EXPECT_EQ(box.run({"-M"}).status, 2);
  EXPECT_TRUE(fs::is_symlink(box.path("recase.$$$")));
  EXPECT_EQ(box.run({}, "BEGIN\r\n").output, "begin\r\n");
  EXPECT_EQ(fs::directory_iterator(box.path("real"))->path().filename(), "dict.$$$");
}

// Ctrl-C while a make run of two tables of 65535 identifiers writes its compiled file (sent as
// soon as the folder sees a file made or changed): the compiled file is the old one, whole, and
// no temporary file is left. Written in place, it was left empty or cut. A SIGTERM or SIGHUP ends
// the run by that signal, as cleanly (it used to leave the temporary file behind).
TEST(DictionaryFaultTest, CtrlCInAMakeRunLeavesTheOldFile) {
  Sandbox box;
  box.write("recase.KEY", "begin\r\n");
  ASSERT_EQ(box.run({"-M"}).status, 2);
  const std::string old = box.read("recase.$$$");
  box.write("recase.KEY", wordList(65535, 'W'));
  box.write("recase.ID", wordList(65535, 'w'));
  const std::vector<std::string> names = folderNames(box);
  // A signal that comes only after the new file took the old one's name finds it whole.
  ASSERT_EQ(box.run({"-M"}).status, 2);
  const std::string made = box.read("recase.$$$");
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    const Ended stopped = signalNumber == SIGINT ? Ended{255, 0} : Ended{-1, signalNumber};
    int interrupted = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
      box.write("recase.$$$", old);
      const int watch = ::inotify_init1(IN_CLOEXEC);
      ASSERT_GE(watch, 0);
      ASSERT_GE(::inotify_add_watch(watch, box.dir().c_str(), IN_CREATE | IN_MODIFY), 0);
      const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
      // Not ignored, as it would be in a shell's background job or under nohup.
      const pid_t pid = launch(box, {"-M"}, null, null, null,
                               [signalNumber] { ::signal(signalNumber, SIG_DFL); });
      ::close(null);
      pollfd event{watch, POLLIN, 0};
      if (::poll(&event, 1, 20000) == 1) ::kill(pid, signalNumber);
      const Ended ended = waitFor(pid);
      ::close(watch);
      const bool wasStopped = ended.status == stopped.status && ended.signal == stopped.signal;
      if (wasStopped) ++interrupted;
      EXPECT_TRUE(wasStopped || ended.status == 2) << ended.status << " " << ended.signal;
      if (wasStopped) {
        const std::string now = box.read("recase.$$$");
        EXPECT_TRUE(now == old || now == made) << signalNumber << " attempt " << attempt;
      }
      EXPECT_EQ(folderNames(box), names) << signalNumber << " attempt " << attempt;
    }
    EXPECT_GT(interrupted, 0) << signalNumber << ": no run was stopped while it wrote";
  }
}

// Conversions while make runs replace the compiled file again and again: each conversion reads
// the old dictionary or the new one, whole (some used to respell nothing, with status 0).
TEST(DictionaryFaultTest, AConversionBesideMakeRunsSeesOneWholeFile) {
  Sandbox box;
  box.write("recase.KEY", wordList(6000, 'W'));
  ASSERT_EQ(box.run({"-M"}).status, 2);
  std::atomic<bool> done{false};
  std::thread maker([&] {
    for (int i = 0; !done; ++i) {
      box.write("recase.KEY", wordList(6000, i % 2 ? 'W' : 'w'));
      const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
      waitFor(launch(box, {"-M"}, null, null, null));
      ::close(null);
    }
  });
  const std::string input = "word00001 WORD03000 Word06000\n";
  int mixed = 0, failed = 0;
  for (int i = 0; i < 150; ++i) {
    const RunResult result = box.run({"-U"}, input);
    if (result.status != 0) ++failed;
    if (result.output != "Word00001 Word03000 Word06000\n" &&
        result.output != "word00001 word03000 word06000\n")
      ++mixed;
  }
  done = true;
  maker.join();
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(mixed, 0) << "conversions that took a part of a dictionary";
}

// A 36-byte line of a list was cut to 32 bytes and kept: it respelled an unlisted 32-byte
// identifier and missed the listed one. It is skipped like any line that is no identifier, and
// the make run names every skipped line, with its status still 2.
TEST(DictionaryFaultTest, ListLinesThatAreNoIdentifiersAreSkippedAndNamed) {
  Sandbox box;
  const std::string listed = "Abcdefghijklmnopqrstuvwxyz0123456789";  // 36 bytes
  box.write("mylang.KEY", "begin\r\n" + listed + "\r\nLEFT$\r\n\r\nend\r\n");
  const MergedRun made = runMerged(box, {"-M", "-Pmylang"});
  EXPECT_EQ(made.ended.status, 2);
  EXPECT_EQ(made.messages, "mylang.KEY line 2: \"" + listed +
                               "\" is longer than 32 bytes; skipped\r\n"
                               "mylang.KEY line 3: \"LEFT$\" is not an identifier; skipped\r\n");
  std::string lower = listed;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string input = lower + " " + lower.substr(0, 32) + " BEGIN left$\n";
  const RunResult converted = box.run({"-U", "-Pmylang"}, input);
  EXPECT_EQ(converted.status, 0);
  EXPECT_EQ(converted.output, lower + " " + lower.substr(0, 32) + " begin left$\n");
}

}  // namespace
}  // namespace recase::e2e
