// The tree script, scripts/recase-tree, run end to end on small trees: each file is converted
// through a temporary file beside it and replaced only when the conversion succeeded, keeping
// its mode; a file that fails stays exactly as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/run_program.h"

namespace recase::e2e {
namespace {

namespace fs = std::filesystem;

struct ScriptResult {
  int status = -1;
  std::string errors;  // standard error
};

// A sandbox holding the program, the script beside it with a link to it from bin/ (as an
// install has), and a compiled dictionary that respells «begin» and «end» outside { }.
class TreeScriptTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(std::string(RECASE_SOURCE_DIR) + "/scripts/recase-tree", box.path("recase-tree"));
    fs::permissions(box.path("recase-tree"), fs::perms::owner_all, fs::perm_options::add);
    fs::create_directory(box.path("bin"));
    fs::create_symlink("../recase-tree", box.path("bin/recase-tree"));
    box.write("recase.KEY", "begin\nend\n");
    box.write("recase.CMT", "{ }\n");
    ASSERT_EQ(box.run({"-M"}).status, 2);
  }

  // Runs `command` with `args` in the sandbox folder, without a shell.
  ScriptResult runIn(const std::string& command, const std::vector<std::string>& args) const {
    const std::string errorPath = box.path("stderr");
    std::vector<std::string> words = {command};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir(box.dir().c_str()) != 0 || !::freopen("/dev/null", "r", stdin) ||
          !::freopen(errorPath.c_str(), "w", stderr))
        ::_exit(127);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    ScriptResult result;
    if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
    result.errors = box.read("stderr");
    fs::remove(errorPath);
    return result;
  }

  ScriptResult runScript(const std::vector<std::string>& args) const {
    return runIn(box.path("bin/recase-tree"), args);
  }

  void writeFile(const std::string& name, const std::string& bytes, fs::perms mode) const {
    fs::create_directories(fs::path(box.path(name)).parent_path());
    box.write(name, bytes);
    fs::permissions(box.path(name), mode);
  }

  fs::perms modeOf(const std::string& name) const {
    return fs::status(box.path(name)).permissions();
  }

  // Names of the script's temporary files left anywhere in the sandbox.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(box.dir()))
      if (entry.path().filename().string().starts_with(".recase-tree."))
        names.push_back(entry.path().string());
    return names;
  }

  Sandbox box;
};

// The build puts the script next to the program, where it finds the program.
TEST(TreeScriptBuildTest, BuildTreeHoldsTheScript) {
  const fs::path built = fs::path(RECASE_BINARY).parent_path() / "recase-tree";
  EXPECT_EQ(readFileBytes(built.string()),
            readFileBytes(std::string(RECASE_SOURCE_DIR) + "/scripts/recase-tree"));
  EXPECT_EQ(::access(built.c_str(), X_OK), 0) << built;
}

constexpr const char* kSource = "BEGIN x; { Begin End } End\n";
constexpr const char* kConverted = "begin x; { Begin End } end\n";

TEST_F(TreeScriptTest, ConvertsInPlaceKeepingModesAndLeavesFailuresAlone) {
  struct Case {
    std::string name;
    fs::perms mode;
  };
  const std::vector<Case> converted = {
      {"tree/a.pas", fs::perms(0640)},
      {"tree/sub/b.pas", fs::perms(0755)},
      {"tree/read only.pas", fs::perms(0444)},
      {"-dash.pas", fs::perms(0600)},  // given after "--", never taken for an option
  };
  for (const Case& c : converted) writeFile(c.name, kSource, c.mode);
  fs::create_directories(box.path("tree/dir.pas"));
  fs::create_symlink("a.pas", box.path("tree/link.pas"));
  writeFile("tree/once.pas", kSource, fs::perms(0644));
  fs::create_hard_link(box.path("tree/once.pas"), box.path("tree/twice.pas"));

  const ScriptResult result =
      runScript({"-U", "--", "tree/a.pas", "tree/dir.pas", "tree/sub/b.pas", "tree/link.pas",
                 "tree/missing.pas", "tree/read only.pas", "tree/once.pas", "-dash.pas"});

  EXPECT_EQ(result.status, 1) << result.errors;
  for (const Case& c : converted) {
    EXPECT_EQ(box.read(c.name), kConverted) << c.name;
    EXPECT_EQ(modeOf(c.name), c.mode) << c.name;
  }
  // The failures: each named in a report, each left as it was.
  for (const std::string name :
       {"tree/dir.pas", "tree/link.pas", "tree/missing.pas", "tree/once.pas"})
    EXPECT_NE(result.errors.find(name + ": "), std::string::npos) << name << "\n" << result.errors;
  EXPECT_TRUE(fs::is_directory(box.path("tree/dir.pas")));
  EXPECT_TRUE(fs::is_symlink(box.path("tree/link.pas")));
  EXPECT_EQ(box.read("tree/once.pas"), kSource);
  EXPECT_EQ(fs::hard_link_count(box.path("tree/once.pas")), 2u);
  EXPECT_FALSE(box.exists("tree/missing.pas"));
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(TreeScriptTest, FailedConversionLeavesTheFileUnchanged) {
  writeFile("tree/a.pas", kSource, fs::perms(0640));
  const auto before = fs::last_write_time(box.path("tree/a.pas"));

  // No dictionary of that name: recase fails, so nothing is renamed.
  const ScriptResult result = runScript({"-Pnowhere/none", "-U", "tree/a.pas"});

  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.errors.find("tree/a.pas: recase ended with status"), std::string::npos)
      << result.errors;
  EXPECT_EQ(box.read("tree/a.pas"), kSource);
  EXPECT_EQ(modeOf("tree/a.pas"), fs::perms(0640));
  EXPECT_EQ(fs::last_write_time(box.path("tree/a.pas")), before);
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(TreeScriptTest, PassesTheDictionaryAndTextModeToRecase) {
  box.write("other.KEY", "BEGIN\nEND\n");
  box.write("other.CMT", "{ }\n");
  ASSERT_EQ(box.run({"-M", "-Pother"}).status, 2);
  // DOS text ends every line with CR LF; Unix text keeps each line's own end, and none.
  writeFile("dos.pas", "begin\r\nend", fs::perms(0644));
  writeFile("unix.pas", "begin\r\nend", fs::perms(0644));

  const ScriptResult dosRun = runScript({"-Pother", "-D", "dos.pas"});
  EXPECT_EQ(dosRun.status, 0) << dosRun.errors;
  const ScriptResult unixRun = runScript({"-pother", "-u", "unix.pas"});
  EXPECT_EQ(unixRun.status, 0) << unixRun.errors;

  EXPECT_EQ(box.read("dos.pas"), "BEGIN\r\nEND\r\n");
  EXPECT_EQ(box.read("unix.pas"), "BEGIN\r\nEND");
}

TEST_F(TreeScriptTest, RefusesUsageErrorsBeforeTouchingAnyFile) {
  writeFile("a.pas", kSource, fs::perms(0644));
  const std::vector<std::vector<std::string>> refused = {
      {},                    // no file
      {"-U"},                // options only
      {"-M", "a.pas"},       // a make run is not a conversion
      {"-Rother", "a.pas"},  // the script names input and output itself
      {"-Wother", "a.pas"},
      {"-H", "a.pas"},
      {"--version", "a.pas"},
  };
  for (const auto& args : refused) {
    const ScriptResult result = runScript(args);
    EXPECT_EQ(result.status, 2) << (args.empty() ? "(none)" : args[0]);
    EXPECT_NE(result.errors.find("usage: "), std::string::npos) << result.errors;
  }
  EXPECT_EQ(box.read("a.pas"), kSource);
}

// The README's way of respelling a whole tree, names with spaces and newlines included.
TEST_F(TreeScriptTest, ReadmePipelineRespellsAWholeTree) {
  const std::vector<std::string> names = {"src/a.pas", "src/deep/er/b.pas", "src/with space.pas",
                                          "src/new\nline.pas"};
  for (const std::string& name : names) writeFile(name, kSource, fs::perms(0644));
  writeFile("src/notes.txt", kSource, fs::perms(0644));

  const ScriptResult result =
      runIn("/bin/sh", {"-c",
                        "find src -name '*.pas' -print0 | xargs -0 -P\"$(nproc)\" -n1 "
                        "bin/recase-tree -U"});

  EXPECT_EQ(result.status, 0) << result.errors;
  for (const std::string& name : names) EXPECT_EQ(box.read(name), kConverted) << name;
  EXPECT_EQ(box.read("src/notes.txt"), kSource);
}

}  // namespace
}  // namespace recase::e2e
