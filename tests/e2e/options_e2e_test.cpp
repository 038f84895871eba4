// Command-line words that a run could misread: long options written with one dash, values of
// -P, -R and -W given as the next word, file names that are also options, and the plain filter
// waiting on a terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/fault_support.h"
#include "tests/e2e/run_program.h"

namespace recase::e2e {
namespace {

std::string joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += "'" + arg + "' ";
  return text;
}

class OptionWordsTest : public testing::Test {
 protected:
  void SetUp() override {
    box.write("recase.HLP", "help\n");
    box.write("recase.KEY", "begin\nend\n");
    box.write("recase.CMT", "{ }\n");
    ASSERT_EQ(box.run({"-M"}).status, 2);
    box.write("a.pas", "BEGIN\nEND\n");
    box.write("-Dos.pas", "BEGIN\n");
    box.write("-help.pas", "end\n");
    box.write("in.pas", "BEGIN\n");
  }
  Sandbox box;
};

TEST_F(OptionWordsTest, AWordThatWouldBeMisreadIsAUsageError) {
  struct Case {
    std::vector<std::string> args;
    std::string reason;  // the usage error's reason; empty: the run goes on
    int status;
    std::string output;
  };
  const std::vector<Case> cases = {
      {{"-check", "a.pas"}, "-check is written --check", 64, ""},
      {{"-CHECK", "a.pas"}, "-CHECK is written --CHECK", 64, ""},
      {{"-diff", "a.pas"}, "-diff is written --diff", 64, ""},
      {{"-in-place", "a.pas"}, "-in-place is written --in-place", 64, ""},
      {{"-quiet", "a.pas"}, "-quiet is written --quiet", 64, ""},
      {{"-version"}, "-version is written --version", 64, ""},
      {{"-learn", "a.pas"}, "-learn is written --learn", 64, ""},
      {{"-learn=all", "a.pas"}, "-learn=all is written --learn=all", 64, ""},
      {{"-include=*.pp", "."}, "-include=*.pp is written --include=*.pp", 64, ""},
      {{"-Rin.pas", "-check"}, "-check is written --check", 64, ""},
      // A value apart from its option would be taken as a path.
      {{"-R", "in.pas", "-Wout.pas"}, "-R takes its value in the same word: -Rin.pas", 64, ""},
      {{"-W", "out.pas"}, "-W takes its value in the same word: -Wout.pas", 64, ""},
      {{"-p", "/dir/sql", "a.pas"}, "-p takes its value in the same word: -p/dir/sql", 64, ""},
      // The first misread word is named.
      {{"-diff", "-check"}, "-diff is written --diff", 64, ""},
      // The words of the single-letter options keep their meaning.
      {{"-make"}, "", 2, ""},
      {{"-help"}, "", 1, "help\r\n"},
      {{"-R"}, "", 0, "begin\n\r\n"},  // alone it changes nothing: standard input is converted
      {{"-U", "-R", "--", "a.pas"}, "", 0, "begin\nend\n"},
      {{"-R", "-U"}, "", 0, "begin\n"},
      {{"-Rin.pas", "-U"}, "", 0, "begin\n"},
      {{"-report"}, "", 13, ""},  // -R with the value "eport", which does not exist
  };
  for (const Case& c : cases) {
    const RunResult result = box.run(c.args, "BEGIN\n");
    EXPECT_EQ(result.status, c.status) << joined(c.args) << result.errors;
    if (!c.reason.empty()) {
      // The line ends as the other lines of the run: LF in a run on paths (here: one that names
      // one), CR LF in the plain filter.
      bool onPaths = false;
      for (const std::string& arg : c.args) onPaths = onPaths || !arg.starts_with("-");
      EXPECT_EQ(result.errors,
                "recase: " + c.reason + " (see 'recase --help')" + (onPaths ? "\n" : "\r\n"))
          << joined(c.args);
    }
    EXPECT_EQ(result.output, c.output) << joined(c.args);
    EXPECT_FALSE(box.exists("out.pas")) << joined(c.args);
  }
  EXPECT_EQ(box.read("a.pas"), "BEGIN\nEND\n");
}

// "recase --in-place *.pas" in a folder with a file -Dos.pas: the shell hands the name over as
// an option, which would turn on DOS text for every file and leave that one out.
TEST_F(OptionWordsTest, AFileNameThatIsAlsoAnOptionStopsARunOnPaths) {
  const std::string hint = ": write ./";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string errors;
  };
  const std::vector<Case> cases = {
      {{"--in-place", "-Dos.pas", "-help.pas", "a.pas", "in.pas"},
       64,
       "recase: -Dos.pas is an option and also a file here: write ./-Dos.pas for the file, or "
       "put -- before the paths (see 'recase --help')\n"},
      {{"--check", "-help.pas", "a.pas"},
       64,
       "recase: -help.pas is an option and also a file here: write ./-help.pas for the file, or "
       "put -- before the paths (see 'recase --help')\n"},
      {{"--check", "-Dos.pas"},
       64,
       "recase: -Dos.pas is an option and also a file here: write ./-Dos.pas for the file, or "
       "put -- before the paths (see 'recase --help')\n"},
      {{"--check", "--", "-Dos.pas", "-help.pas", "a.pas"}, 1, "-Dos.pas\na.pas\n"},
      {{"--check", "./-Dos.pas", "./-help.pas"}, 1, "./-Dos.pas\n"},
  };
  for (const Case& c : cases) {
    const RunResult result = box.run(c.args);
    EXPECT_EQ(result.status, c.status) << joined(c.args);
    if (c.status == 64) {
      EXPECT_EQ(result.errors, c.errors) << joined(c.args);
      EXPECT_EQ(result.output, "") << joined(c.args);
    } else {
      EXPECT_EQ(result.output, c.errors) << joined(c.args);
    }
  }
  EXPECT_EQ(box.read("a.pas"), "BEGIN\nEND\n");
  EXPECT_EQ(box.read("-Dos.pas"), "BEGIN\n");
  // Outside a run on paths the option is an option: -D for the plain filter.
  box.write("recase.CFG", "-U\n");
  const RunResult filter = box.run({"-Dos.pas", "-Rin.pas"});
  EXPECT_EQ(filter.status, 0);
  EXPECT_EQ(filter.output, "begin\n\r\n");
}

// The plain filter with a terminal on standard input says that it reads it, so that a user who
// typed "recase" alone is not left before a program that seems to hang; from a pipe or a file,
// and with -R, it says nothing.
TEST_F(OptionWordsTest, AFilterOnATerminalSaysItReadsStandardInput) {
  const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(::grantpt(terminal), 0);
  ASSERT_EQ(::unlockpt(terminal), 0);
  const int side = ::open(::ptsname(terminal), O_RDWR | O_NOCTTY);
  ASSERT_GE(side, 0);
  const std::string errName = box.path("err.txt"), outName = box.path("out.txt");
  for (const bool named : {false, true}) {
    const int out = ::open(outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> args = {"-U"};
    if (named) args.push_back("-Rin.pas");
    const pid_t pid = launch(box, args, side, out, err);
    ::close(out);
    ::close(err);
    if (!named) {
      // The terminal's end of input: Ctrl-D at the start of a line.
      const char input[] = "BEGIN\n\x04";
      ASSERT_EQ(::write(terminal, input, sizeof input - 1), static_cast<ssize_t>(sizeof input - 1));
    }
    const Ended ended = waitFor(pid);
    EXPECT_EQ(ended.status, 0) << named;
    EXPECT_EQ(readFileBytes(outName), "begin\n") << named;
    EXPECT_EQ(
        readFileBytes(errName),
        named ? "" : "recase: reading standard input (end it with Ctrl-D; see recase --help)\r\n");
  }
  ::close(side);
  ::close(terminal);
  EXPECT_EQ(box.run({"-U"}, "BEGIN\n").errors, "");
}

}  // namespace
}  // namespace recase::e2e
