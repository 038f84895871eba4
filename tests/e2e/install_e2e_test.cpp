// Installing the build: the program with its files, and a reinstall that keeps what a user
// edited (recase.CFG, a list) and compiles that dictionary again from its lists.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/run_program.h"

namespace recase::e2e {
namespace {

namespace fs = std::filesystem;

// Runs `words` without a shell, standard input from `inputPath`, standard output to
// `outputPath`; gives the exit status, or -1.
int runWords(std::vector<std::string> words, const std::string& inputPath,
             const std::string& outputPath) {
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open(inputPath.c_str(), O_RDONLY);
    const int out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0) ::_exit(127);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

class InstallTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "recase-install-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    prefix_ = pattern;
    lib_ = prefix_ + "/lib/recase/";
  }
  void TearDown() override { fs::remove_all(prefix_); }

  void install() const {
    ASSERT_EQ(runWords({RECASE_CMAKE, "--install", RECASE_BUILD_DIR, "--prefix", prefix_},
                       "/dev/null", prefix_ + "/install.log"),
              0)
        << readFileBytes(prefix_ + "/install.log");
  }
  // The installed program's output for `input` on standard input, through its link in bin.
  std::string convert(const std::string& input) const {
    writeFileBytes(prefix_ + "/in.txt", input);
    EXPECT_EQ(runWords({prefix_ + "/bin/recase"}, prefix_ + "/in.txt", prefix_ + "/out.txt"), 0);
    return readFileBytes(prefix_ + "/out.txt");
  }

  std::string prefix_, lib_;
};

TEST_F(InstallTest, AReinstallKeepsEditedFilesAndCompilesTheirDictionary) {
  const std::string build = std::string(RECASE_BUILD_DIR) + "/";
  install();
  EXPECT_EQ(readFileBytes(lib_ + "recase.CFG"), "-U\n");
  for (const std::string name : {"recase.KEY", "recase.$$$", "sql.ID", "sql.$$$", "recase.HLP"})
    EXPECT_EQ(readFileBytes(lib_ + name), readFileBytes(build + name)) << name;
  // Unix text by default: LF lines stay LF lines, each respelled.
  EXPECT_EQ(convert("BEGIN\n{ END }\nEND.\n"), "begin\n{ END }\nend.\n");

  writeFileBytes(lib_ + "recase.CFG", "-U\n-J\n");
  const std::string editedList = readFileBytes(build + "recase.KEY") + "MyWord\n";
  writeFileBytes(lib_ + "recase.KEY", editedList);
  for (int round = 0; round < 2; ++round) {
    install();
    EXPECT_EQ(readFileBytes(lib_ + "recase.CFG"), "-U\n-J\n") << round;
    EXPECT_EQ(readFileBytes(lib_ + "recase.KEY"), editedList) << round;
    EXPECT_EQ(readFileBytes(lib_ + "recase.KEY.new"), readFileBytes(build + "recase.KEY"));
    EXPECT_EQ(readFileBytes(lib_ + "recase.ID"), readFileBytes(build + "recase.ID"));
    // The compiled file follows the edited list.
    EXPECT_EQ(convert("myword begin\n"), "MyWord begin\n") << round;
  }
  // Back to the shipped list: the next install takes the shipped files again.
  writeFileBytes(lib_ + "recase.KEY", readFileBytes(build + "recase.KEY"));
  install();
  EXPECT_FALSE(fs::exists(lib_ + "recase.KEY.new"));
  EXPECT_EQ(readFileBytes(lib_ + "recase.$$$"), readFileBytes(build + "recase.$$$"));
  EXPECT_EQ(readFileBytes(lib_ + "recase.CFG"), "-U\n-J\n");
}

}  // namespace
}  // namespace recase::e2e
