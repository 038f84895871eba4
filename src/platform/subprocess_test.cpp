#include "platform/subprocess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace recase {
namespace {

TEST(RunProcessTest, PassesWordsAsTheyAreAndReadsBothOutputs) {
  // A word with spaces, quotes and a ";" reaches the program as one word: no shell reads it.
  const ProcessResult r = runProcess(
      {"sh", "-c", "printf '%s|' \"$@\"; printf 'E' >&2; head -c 300000 /dev/zero; exit 3", "sh",
       "a b", "'q'", "; rm x"});
  EXPECT_EQ(r.startError, 0);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.output.substr(0, 15), "a b|'q'|; rm x|");
  EXPECT_EQ(r.output.size(), 15u + 300000u);  // more than a pipe holds
  EXPECT_EQ(r.errors, "E");
}

TEST(RunProcessTest, AMissingProgramIsAStartError) {
  const ProcessResult r = runProcess({"recase-no-such-program-here"});
  EXPECT_EQ(r.startError, ENOENT);
  EXPECT_EQ(r.status, -1);
  EXPECT_EQ(runProcess({"cat"}).status, 0);  // standard input is empty: cat ends at once
}

}  // namespace
}  // namespace recase
