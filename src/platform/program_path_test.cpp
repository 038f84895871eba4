#include "platform/program_path.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace recase {
namespace {

// The program's own file, links resolved: the dictionaries and the help file are named from it.
TEST(ProgramPathTest, IsTheRunningProgramsFile) {
  EXPECT_EQ(programPath(), std::filesystem::canonical("/proc/self/exe").string());
}

}  // namespace
}  // namespace recase
