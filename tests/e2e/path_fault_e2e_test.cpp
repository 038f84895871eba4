// Paths through the built program: no path is ever cut into another one, and a program that
// cannot find its own file reads nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/fault_support.h"
#include "tests/e2e/run_program.h"

namespace recase::e2e {
namespace {

namespace fs = std::filesystem;

void writeLists(const Sandbox& box, const std::string& base) {
  box.write(base + ".KEY", "begin\r\nend\r\n");
  box.write(base + ".CMT", "{ }\r\n");
}

// A -P value whose directory part passes 255 bytes: cut there, it named `victim/`, and the make
// run overwrote victim/t.$$$.
TEST(PathFaultTest, ALongDirectoryPartIsKeptWhole) {
  Sandbox box;
  fs::create_directories(box.path("victim/deep"));
  box.write("victim/t.$$$", "precious\r\n");
  writeLists(box, "victim/deep/t");
  std::string dotted = "victim/";
  while (dotted.size() < 255) dotted += "./";  // 255 bytes, ending with "/"
  const std::string base = dotted + "deep/t";
  const RunResult made = box.run({"-M", "-P" + base});
  EXPECT_EQ(made.status, 2) << visible(made.output);
  EXPECT_EQ(box.read("victim/t.$$$"), "precious\r\n");
  ASSERT_TRUE(box.exists("victim/deep/t.$$$"));
  const RunResult converted = box.run({"-P" + base}, "BEGIN { END } End\r\n");
  EXPECT_EQ(converted.status, 0);
  EXPECT_EQ(converted.output, "begin { END } end\r\n");
}

// A program installed deeper than 255 bytes found its configuration file at the cut place,
// where a planted one redirected the output.
TEST(PathFaultTest, AProgramDeeperThan255BytesReadsItsOwnFiles) {
  Sandbox box;
  const std::string deep = std::string(200, 'a') + "/" + std::string(100, 'b');
  fs::create_directories(box.path(deep));
  const std::string program = box.path(deep + "/recase");
  fs::copy_file(box.binary(), program);
  writeLists(box, deep + "/recase");
  const std::string cutDir = (box.path(deep) + "/").substr(0, 255);
  ASSERT_EQ(cutDir.find(box.path(std::string(200, 'a'))), 0u);
  writeFileBytes(cutDir + "recase.CFG", "-Wplanted.out\r\n");

  EXPECT_EQ(runMerged(box, {"-M"}, {}, "", program).ended.status, 2);
  box.write("in.pas", "BEGIN { END } End\r\n");
  const MergedRun run = runMerged(box, {}, {}, "in.pas", program);
  EXPECT_EQ(run.ended.status, 0);
  EXPECT_EQ(run.messages, "begin { END } end\r\n");
  EXPECT_FALSE(box.exists("planted.out"));
}

// A configuration line longer than 255 bytes was cut, and the cut -W value named another file.
// It is refused as a usage error that names the line; nothing else is done.
TEST(PathFaultTest, AConfigurationLineOver255BytesIsRefused) {
  Sandbox box;
  writeLists(box, "recase");
  ASSERT_EQ(box.run({"-M"}).status, 2);
  box.write("in.pas", "BEGIN\r\n");
  const std::string longName = std::string(300, 'o') + ".pas";
  box.write("recase.CFG", "-Rin.pas\r\n-W" + longName + "\r\n");
  const std::vector<std::string> before = {box.read("recase.$$$"), box.read("in.pas")};
  const MergedRun run = runMerged(box, {});
  EXPECT_EQ(run.ended.status, 64);
  EXPECT_EQ(run.messages, "recase: " + box.path("recase.CFG") +
                              " line 2: longer than 255 bytes (see 'recase --help')\r\n");
  for (const auto& entry : fs::directory_iterator(box.dir()))
    EXPECT_LT(entry.path().filename().string().size(), 255u) << "a file with a cut name";
  EXPECT_EQ((std::vector<std::string>{box.read("recase.$$$"), box.read("in.pas")}), before);
}

// Without /proc (here: in a root of its own that holds nothing but the program and planted
// files) the program cannot find its own file. It used to read ".CFG" and ".$$$" from the
// current directory, and a planted ".CFG" redirected the output; now it ends with the fatal
// report saying so and reads nothing. Needs the right to change the root, and a program linked
// statically (not so under the sanitizers).
TEST(PathFaultTest, WithoutProcTheProgramReadsNothing) {
  Sandbox box;
  box.write(".CFG", "-Wplanted.out\r\n");
  box.write(".KEY", "begin\r\n");
  box.write("in.pas", "BEGIN\r\n");
  const MergedRun made = runMerged(
      box, {"-M"},
      [&] {
        if (::chroot(box.dir().c_str()) != 0) ::_exit(120);
      },
      "", "/recase");
  if (made.ended.status == 120) GTEST_SKIP() << "cannot change the root here";
  if (made.ended.status == 127) GTEST_SKIP() << "the program cannot start in an empty root";
  EXPECT_EQ(made.ended.status, 2) << visible(made.messages);
  EXPECT_TRUE(holdsFatalReport(made.messages, 2)) << visible(made.messages);
  EXPECT_NE(made.messages.find("cannot find its own file"), std::string::npos)
      << visible(made.messages);
  EXPECT_FALSE(box.exists(".$$$")) << "the make run went on";

  const MergedRun converted = runMerged(
      box, {"-Rin.pas"},
      [&] {
        if (::chroot(box.dir().c_str()) != 0) ::_exit(120);
      },
      "", "/recase");
  EXPECT_EQ(converted.ended.status, 2);
  EXPECT_FALSE(box.exists("planted.out")) << "the planted .CFG was read";
}

}  // namespace
}  // namespace recase::e2e
