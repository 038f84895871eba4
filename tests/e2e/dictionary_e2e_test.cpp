// The make run, and the conversion run's reading of the compiled dictionary, through the built
// program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/run_program.h"

namespace recase::e2e {
namespace {

// The sandbox folder as the program sees its own directory (links resolved).
std::string realDir(const Sandbox& box) { return std::filesystem::canonical(box.dir()).string(); }

std::string zeroIndexLines() {
  std::string lines;
  for (char letter = 'A'; letter <= 'Z'; ++letter)
    lines += std::string(1, letter) + "       0       0       0       0\r\n";
  return lines + "_       0       0       0       0\r\n";
}

const std::string kHead =
    "File for recase        recase  compiled dictionary, made by the make run\r\n"
    "Never edit this file!\r\n";

TEST(MakeRunTest, PathOptionChoosesAllFourFiles) {
  Sandbox box;
  std::filesystem::create_directory(box.path("dic"));
  box.write("dic/my.KEY", "Begin\r\n");
  box.write("dic/my.ID", "x\r\n");
  box.write("dic/my.CMT", "{ }\r\n");
  box.write("recase.KEY", "Other\r\n");  // the lists next to the program are not read
  box.write("recase.CMT", "no pair\r\nxyz\r\n");
  const RunResult result = box.run({"-Pdic/my.xyz", "-M"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.output, "");
  std::string index = zeroIndexLines();
  index.replace(35, 35, "B       1       1       0       0\r\n");
  index.replace(35 * 23, 35, "X       0       0       1       1\r\n");
  EXPECT_EQ(box.read("dic/my.$$$"), kHead + "1\r\n{\r\n}\r\n" + index + "1\r\nBegin\r\n1\r\nx\r\n");
  EXPECT_FALSE(box.exists("recase.$$$"));
}

TEST(MakeRunTest, RefusalsLeaveTheCompiledFileAsItWas) {
  struct Case {
    std::string list, bytes, message;  // the message after the list's path
  };
  std::string elevenPairs, manyIdents;
  for (int k = 0; k < 11; ++k) elevenPairs += "' '\r\n";
  for (int k = 0; k < 65536; ++k) manyIdents += "id" + std::to_string(k) + "\n";
  const std::vector<Case> cases = {
      {"recase.CMT", "{ }\r\n\r\nxyz\r\n",
       " line 3: \"xyz\" is not a start marker, a space and an end marker"},
      {"recase.CMT", elevenPairs, " line 11: more than 10 comment pairs"},
      {"recase.ID", manyIdents, ": 65536 identifiers, more than the 65535 a table can hold"},
  };
  for (const Case& c : cases) {
    for (const bool existing : {true, false}) {
      Sandbox box;
      box.write(c.list, c.bytes);
      box.write("recase.KEY", "begin\r\n");
      if (existing) box.write("recase.$$$", "old\r\n");
      const RunResult result = box.run({"-M"});
      EXPECT_EQ(result.status, 15) << c.message;
      EXPECT_EQ(result.errors, realDir(box) + "/" + c.list + c.message + "\r\n");
      EXPECT_EQ(result.output, "");
      if (existing) {
        EXPECT_EQ(box.read("recase.$$$"), "old\r\n") << c.message;
      } else {
        EXPECT_FALSE(box.exists("recase.$$$")) << c.message;
      }
    }
  }
}

// With none of the three lists there (say -P has a typo), nothing is compiled: one line, 15,
// and the compiled file stays as it was. One list is enough.
TEST(MakeRunTest, RefusesWhenNoListIsThere) {
  for (const std::string base : {"recase", "mylang"}) {
    for (const bool existing : {true, false}) {
      Sandbox box;
      if (existing) box.write(base + ".$$$", "old\r\n");
      const std::vector<std::string> args = base == "recase"
                                                ? std::vector<std::string>{"-M"}
                                                : std::vector<std::string>{"-M", "-Pmylnag"};
      const std::string b = base == "recase" ? realDir(box) + "/recase" : "mylnag";
      const RunResult result = box.run(args);
      EXPECT_EQ(result.status, 15) << base;
      EXPECT_EQ(result.errors,
                b + ".KEY, " + b + ".ID and " + b + ".CMT: none of the lists is there\r\n");
      EXPECT_EQ(result.output, "");
      if (existing) {
        EXPECT_EQ(box.read(base + ".$$$"), "old\r\n") << base;
      } else {
        EXPECT_FALSE(box.exists(base + ".$$$")) << base;
      }
      EXPECT_FALSE(box.exists("mylnag.$$$"));
    }
  }
  for (const std::string list : {"recase.KEY", "recase.ID", "recase.CMT"}) {
    Sandbox box;
    box.write(list, "");
    EXPECT_EQ(box.run({"-M"}).status, 2) << list;
    EXPECT_TRUE(box.exists("recase.$$$")) << list;
  }
}

// A list that is there but cannot be read is a failure with its code, never an empty list: the
// compiled file stays as it was, so a dropped comment list cannot make the next conversion
// respell inside comments.
TEST(MakeRunTest, AListThatCannotBeReadIsAFailure) {
  struct Case {
    std::string list;
    bool directory;  // else no read permission (not as root, who reads it anyway)
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"recase.CMT", true, "Is a directory"},
      {"recase.KEY", true, "Is a directory"},
      {"recase.ID", false, "Permission denied"},
      {"recase.CMT", false, "Permission denied"},
  };
  for (const Case& c : cases) {
    if (!c.directory && ::geteuid() == 0) continue;
    Sandbox box;
    box.write("recase.KEY", "begin\r\n");
    box.write("recase.ID", "x\r\n");
    box.write("recase.CMT", "{ }\r\n");
    box.write("recase.$$$", "old\r\n");
    std::filesystem::remove(box.path(c.list));
    if (c.directory) {
      std::filesystem::create_directory(box.path(c.list));
    } else {
      box.write(c.list, "{ }\r\n");
      std::filesystem::permissions(box.path(c.list), std::filesystem::perms::none);
    }
    const RunResult result = box.run({"-M"});
    EXPECT_EQ(result.status, 5) << c.list;
    EXPECT_TRUE(result.errors.starts_with("Runtime error 005 at ")) << visible(result.errors);
    EXPECT_TRUE(result.errors.ends_with(".\r\nrecase: cannot open " + realDir(box) + "/" + c.list +
                                        ": " + c.reason + "\r\n"))
        << visible(result.errors);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(box.read("recase.$$$"), "old\r\n") << c.list;
  }
}

TEST(MakeRunTest, CompilesAFullTable) {
  Sandbox box;
  std::string idents;
  for (int k = 0; k < 65535; ++k)
    idents += (k % 3 ? "name" : "NAME") + std::to_string(k % 500) + "\r\n";
  box.write("recase.ID", idents);
  const RunResult result = box.run({"-M"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.output, "");
  const std::string compiled = box.read("recase.$$$");
  EXPECT_NE(compiled.find("\r\nN       0       0       1   65535\r\n"), std::string::npos);
  EXPECT_NE(compiled.find("\r\n0\r\n65535\r\nNAME0\r\n"), std::string::npos);
}

// A compiled file the conversion run must not use: it says so in one line, or with the fatal
// report, before the output file is made.
TEST(ConversionRunTest, RefusesACompiledFileItCannotUse) {
  struct Case {
    std::string name, compiled, output;  // output: after the compiled file's path, or whole
    int status;
  };
  std::string elevenPairs;
  for (int k = 0; k < 11; ++k) elevenPairs += "{\r\n}\r\n";
  std::string badIndex = zeroIndexLines();
  badIndex.replace(35, 35, "B       2       2       0       0\r\n");
  const std::vector<Case> cases = {
      {"eleven pairs", kHead + "11\r\n" + elevenPairs + zeroIndexLines() + "0\r\n0\r\n",
       ": 11 comment pairs, more than the 10 that can be used\r\n", 15},
      {"bad index run", kHead + "0\r\n" + badIndex + "2\r\nBegin\r\nbegin\r\n0\r\n",
       ": the keyword table's index line \"B\" names entries 2 to 3 of 2\r\n", 15},
      {"count not a number", kHead + "0\r\n" + zeroIndexLines() + "two\r\n", "", 106},
      {"pair count not a number", kHead + "\r\n$x1\r\n", "", 106},
  };
  for (const Case& c : cases) {
    Sandbox box;
    box.write("recase.$$$", c.compiled);
    box.write("in.txt", "begin\r\n");
    const RunResult result = box.run({"-Rin.txt", "-Wout.txt"});
    EXPECT_EQ(result.status, c.status) << c.name;
    if (c.status == 106) {
      EXPECT_TRUE(result.errors.starts_with("Runtime error 106 at ")) << visible(result.errors);
      EXPECT_TRUE(result.errors.ends_with(
          ".\r\nrecase: a count in the compiled dictionary is not a number\r\n"))
          << visible(result.errors);
      EXPECT_EQ(result.errors.find("\r\n"), 31u) << visible(result.errors);  // XXXX:XXXX.
    } else {
      EXPECT_EQ(result.errors, realDir(box) + "/recase.$$$" + c.output) << c.name;
    }
    EXPECT_EQ(result.output, "") << c.name;
    EXPECT_FALSE(box.exists("out.txt")) << c.name;
  }
}

TEST(ConversionRunTest, MissingCompiledFileIsFileNotFound) {
  Sandbox box;
  const RunResult result = box.run({"-Wout.txt"}, "begin\r\n");
  EXPECT_EQ(result.status, 2);
  EXPECT_TRUE(result.errors.starts_with("Runtime error 002 at ")) << visible(result.errors);
  EXPECT_EQ(result.output, "");
  EXPECT_FALSE(box.exists("out.txt"));
}

}  // namespace
}  // namespace recase::e2e
