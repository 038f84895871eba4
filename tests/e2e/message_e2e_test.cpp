// The fatal report through the built program: on standard error, never in the output, and
// followed by a line that names the operation, the file and the system's reason.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/run_program.h"

namespace recase::e2e {
namespace {

namespace fs = std::filesystem;

// Each case runs the program once in its own sandbox, where the same obstacles are laid out, so no
// case depends on what another left behind.
TEST(FatalReportTest, TheSecondLineSaysWhatFailed) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string line;    // "DIR" stands for the folder's real path
    // False where the expected failure is a refused permission: root passes over the mode bits, so
    // those cases are skipped for it.
    bool asRoot = true;  // root may write anywhere
  };
  const std::string longName(300, 'n');
  const std::vector<Case> cases = {
      {{"-Rin.pas", "-Wnowhere/x.pas"},
       3,
       "recase: cannot create nowhere/x.pas: No such file or directory"},
      {{"-Rin.pas", "-Win.pas/x.pas"}, 3, "recase: cannot create in.pas/x.pas: Not a directory"},
      {{"-Rin.pas", "-W" + longName},
       3,
       "recase: cannot create " + longName + ": File name too long"},
      {{"-Rin.pas", "-Wsub"}, 5, "recase: cannot create sub: Is a directory"},
      {{"-Rin.pas", "-Wlocked/x.pas"},
       5,
       "recase: cannot create locked/x.pas: Permission denied",
       false},
      {{"-Rin.pas", "-W/dev/full"}, 101, "recase: cannot write /dev/full: No space left on device"},
      {{"-Rin.pas", "-Pnone"}, 2, "recase: cannot open none.$$$: No such file or directory"},
      {{"-Rin.pas", "-Pnodir/x"}, 3, "recase: cannot open nodir/x.$$$: No such file or directory"},
      {{"-Rin.pas", "-Pdictdir"}, 5, "recase: cannot open dictdir.$$$: Is a directory"},
      {{"-Rin.pas", "-Ploop"},
       3,
       "recase: cannot open loop.$$$: Too many levels of symbolic links"},
      {{"-Rin.pas"}, 2, "recase: cannot open DIR/recase.$$$: No such file or directory"},
      {{"-M", "-Plocked/x"}, 5, "recase: cannot create locked/x.$$$: Permission denied", false},
  };
  for (const Case& c : cases) {
    if (!c.asRoot && ::geteuid() == 0) continue;
    Sandbox box;
    box.write("in.pas", "BEGIN\r\n");
    fs::create_directory(box.path("sub"));
    fs::create_directory(box.path("dictdir.$$$"));
    fs::create_directory(box.path("locked"));
    // Written while the folder still accepts files; it gives the -M case a list, leaving the
    // output as what fails.
    box.write("locked/x.KEY", "begin\r\n");
    // The size test comes first because one case has a single argument. Cases without -W get no
    // recase.$$$, which the lone -Rin.pas case relies on.
    if (c.args.size() == 2 && c.args[1].starts_with("-W")) {  // it is read before the output
      box.write("recase.KEY", "begin\r\n");
      ASSERT_EQ(box.run({"-M"}).status, 2);
    }
    // Without the write bit x.KEY stays readable, but no new file can be created beside it.
    fs::permissions(box.path("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    // The link's target is its own name, so resolving it never ends and the open fails.
    fs::create_symlink("loop.$$$", box.path("loop.$$$"));
    const RunResult result = box.run(c.args);
    std::string line = c.line;
    if (line.find("DIR") != std::string::npos)
      line.replace(line.find("DIR"), 3, fs::canonical(box.dir()).string());
    std::string shown;
    for (const std::string& a : c.args) shown += a.substr(0, 40) + " ";
    EXPECT_EQ(result.status, c.status) << shown;
    // The match spans all of standard error: exactly two CR LF lines, with any error number and
    // address.
    EXPECT_TRUE(std::regex_match(
        result.errors, std::regex("Runtime error [0-9]{3} at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n"
                                  "[^\r\n]*\r\n")))
        << shown << visible(result.errors);
    // Compared as plain text, since names such as loop.$$$ hold regex characters; the leading
    // ".\r\n" pins the line's beginning.
    EXPECT_TRUE(result.errors.ends_with(".\r\n" + line + "\r\n"))
        << shown << visible(result.errors);
    EXPECT_EQ(result.output, "") << shown;
    // Without write permission on the folder, an ordinary user could not delete x.KEY from it.
    fs::permissions(box.path("locked"), fs::perms::owner_all);
  }
}

}  // namespace
}  // namespace recase::e2e
