// The dictionary of each file of a run on paths, chosen by its name: the shipped languages' file
// names in any letter case, --language rules from the command line and the project file, and -P
// alone as one dictionary for every file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/shipped_languages.h"
#include "tests/e2e/run_program.h"

namespace recase::e2e {
namespace {

namespace fs = std::filesystem;

std::string sample(const std::string& language, const std::string& stem, const std::string& ext) {
  return readFileBytes(std::string(RECASE_SOURCE_DIR) + "/tests/e2e/languages/" + language + "/" +
                       stem + "." + ext);
}

class FileLanguagesTest : public testing::Test {
 protected:
  void SetUp() override {
    // The shipped dictionaries next to the program, as installed.
    for (const ShippedLanguage& language : shippedLanguages()) {
      const std::string name = &language == shippedLanguages().data() ? std::string("recase")
                                                                      : std::string(language.name);
      box.write(name + ".$$$", readFileBytes(std::string(RECASE_BUILD_DIR) + "/" + name + ".$$$"));
    }
    box.write("recase.CFG", "-U\n");
    fs::create_directories(box.path("mix/sub"));
    box.write("mix/a.pas", sample("pascal", "sample", "pas"));
    box.write("mix/sub/q.SQL", sample("sql", "sample", "sql"));
    box.write("mix/sub/m.F90", sample("fortran", "sample", "f90"));
    box.write("mix/b.Bas", sample("basic", "sample", "bas"));
    box.write("mix/c.cob", sample("cobol", "sample", "cob"));
    box.write("mix/notes.txt", "BEGIN select\n");
  }

  Sandbox box;
};

TEST_F(FileLanguagesTest, AMixedTreeTakesEachFileWithItsOwnDictionary) {
  const RunResult run = box.run({"--in-place", "mix"});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.errors, "5 files respelled, 0 unchanged, 0 refused\n");
  EXPECT_EQ(visible(box.read("mix/a.pas")), visible(sample("pascal", "expected", "pas")));
  EXPECT_EQ(visible(box.read("mix/sub/q.SQL")), visible(sample("sql", "expected", "sql")));
  EXPECT_EQ(visible(box.read("mix/sub/m.F90")), visible(sample("fortran", "expected", "f90")));
  EXPECT_EQ(visible(box.read("mix/b.Bas")), visible(sample("basic", "expected", "bas")));
  EXPECT_EQ(visible(box.read("mix/c.cob")), visible(sample("cobol", "expected", "cob")));
  EXPECT_EQ(box.read("mix/notes.txt"), "BEGIN select\n");
}

// One run over a tree of several languages and project files opens each dictionary once, however
// many files and folders take it.
TEST_F(FileLanguagesTest, EachDictionaryIsReadOnce) {
  if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "no strace";
  for (const char* dir : {"tree/a", "tree/b/c"}) fs::create_directories(box.path(dir));
  for (const char* name : {"tree/a/x.sql", "tree/b/y.sql", "tree/b/c/z.sql"})
    box.write(name, "select 1;\n");
  for (const char* name : {"tree/one.pas", "tree/b/two.pas"}) box.write(name, "BEGIN END.\n");
  box.write("tree/b/.recase", "-D\n");  // another text mode, the same dictionaries
  const std::string trace = box.path("trace.txt");
  ASSERT_EQ(std::system(("cd '" + box.dir() + "' && strace -f -qq -e trace=open,openat -o '" +
                         trace + "' ./recase --check -q tree >/dev/null 2>&1")
                            .c_str()) >>
                8,
            1);
  const std::string opened = readFileBytes(trace);
  for (const std::string name : {"/sql.$$$\"", "/recase.$$$\""}) {
    std::size_t count = 0;
    for (std::size_t at = opened.find(name); at != std::string::npos;
         at = opened.find(name, at + 1))
      ++count;
    EXPECT_EQ(count, 1u) << name << "\n" << opened;
  }
}

TEST_F(FileLanguagesTest, RulesAndTheOneDictionaryOfP) {
  fs::create_directories(box.path("proj/dic"));
  box.write("proj/dic/my.KEY", "MyWord\n");
  ASSERT_EQ(box.run({"-M", "-Pproj/dic/my"}).status, 2);
  box.write("proj/x.xyz", "myword begin\n");
  box.write("proj/y.pas", "myword BEGIN\n");
  box.write("proj/z.sql", "select BEGIN\n");
  struct Case {
    std::vector<std::string> args;
    std::string workDir;
    std::string recase;  // proj/.recase, when not empty
    int status;
    std::string output, errors;
  };
  const std::vector<Case> cases = {
      // A name that no language takes: refused when named, passed over in a walk.
      {{"--check", "mix/notes.txt"},
       ".",
       "",
       16,
       "",
       "recase: mix/notes.txt: no dictionary is chosen for its name (see --language)\n"
       "0 files would be respelled, 0 unchanged, 1 refused\n"},
      {{"--check", "-q", "proj"}, ".", "", 1, "proj/y.pas\nproj/z.sql\n", ""},
      // A rule of one's own, with a shipped language or a dictionary's base.
      {{"--check", "-q", "--language=*.txt=SQL", "mix/notes.txt"},
       ".",
       "",
       1,
       "mix/notes.txt\n",
       ""},
      {{"-q", "--language=*.xyz=proj/dic/my", "proj/x.xyz"}, ".", "", 0, "MyWord begin\n", ""},
      // The last rule given wins, and a rule wins over the shipped file names.
      {{"-q", "--language=*.pas=sql", "--language=*.pas=proj/dic/my", "proj/y.pas"},
       ".",
       "",
       0,
       "MyWord BEGIN\n",
       ""},
      // -P alone: one dictionary for every file, as ever.
      {{"-q", "-Pproj/dic/my", "proj/z.sql", "proj/y.pas"},
       ".",
       "",
       0,
       "select BEGIN\nMyWord BEGIN\n",
       ""},
      // -P with rules: the rules first, then -P for every other file.
      {{"-q", "-Pproj/dic/my", "--language=*.sql=sql", "proj/z.sql", "proj/y.pas"},
       ".",
       "",
       0,
       "SELECT BEGIN\nMyWord BEGIN\n",
       ""},
      // --include takes other names: they go with the default dictionary.
      {{"--check", "-q", "--include=*.txt", "mix"}, ".", "", 1, "mix/notes.txt\n", ""},
      // In a project file, a dictionary's base is taken from its directory.
      {{"-q", "x.xyz", "z.sql"},
       "proj",
       "--language=*.xyz=dic/my\n",
       0,
       "MyWord begin\nSELECT BEGIN\n",
       ""},
      {{"-q", "z.sql"}, "proj", "--language=*.sql=dic/my\n", 0, "select BEGIN\n", ""},
      {{"-q", "--language=*.sql", "z.sql"},
       "proj",
       "",
       64,
       "",
       "recase: --language=*.sql names no files or no dictionary: give --language=GLOB=NAME (a "
       "shipped language or a dictionary's base) (see 'recase --help')\n"},
      // A glob with a path in it could never match a file's name.
      {{"-q", "--language=sub/*.sql=sql", "z.sql"},
       "proj",
       "",
       64,
       "",
       "recase: --language=sub/*.sql=sql names a path: the GLOB of --language matches file names "
       "only; put the rule in a .recase in that directory (see 'recase --help')\n"},
  };
  for (const Case& c : cases) {
    fs::remove(box.path("proj/.recase"));
    if (!c.recase.empty()) box.write("proj/.recase", c.recase);
    const RunResult run = box.run(c.args, "", "", c.workDir);
    std::string args;
    for (const std::string& arg : c.args) args += arg + " ";
    EXPECT_EQ(run.status, c.status) << args << run.errors;
    EXPECT_EQ(run.output, c.output) << args;
    EXPECT_EQ(run.errors, c.errors) << args;
  }
}

// A tree whose mode comes from the build or an include file chooses the Pascal dictionary
// with nesting off in its project file: a brace inside a comment then leaves the code after it
// code. No file takes that dictionary by its name alone.
TEST_F(FileLanguagesTest, AProjectFileChoosesThePascalOfADelphiTree) {
  fs::create_directories(box.path("tree/jedi"));
  const std::string text = "{ a brace { inside }\nBEGIN END.\n";
  box.write("tree/a.pas", text);
  box.write("tree/jedi/b.inc", text);
  box.write("tree/jedi/c.pas", "{$mode objfpc}{ a { b } BEGIN }\nBEGIN END.\n");
  box.write("tree/jedi/.recase", "--language=*.pas=delphi\n--language=*.inc=delphi\n");
  const RunResult run = box.run({"--in-place", "-q", "tree"});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(box.read("tree/a.pas"), text);  // nesting: all one comment
  EXPECT_EQ(box.read("tree/jedi/b.inc"), "{ a brace { inside }\nbegin end.\n");
  EXPECT_EQ(box.read("tree/jedi/c.pas"), "{$mode objfpc}{ a { b } BEGIN }\nbegin end.\n");
  // A rule by a file's name takes it for that file alone.
  box.write("tree/a.pas", text);
  box.write("tree/d.pas", text);
  const RunResult named = box.run({"--check", "-q", "--language=a.pas=delphi", "tree"});
  EXPECT_EQ(named.status, 1) << named.errors;
  EXPECT_EQ(named.output, "tree/a.pas\n");
  // -P takes it for a whole directory, with the Pascal file names.
  fs::remove(box.path("tree/d.pas"));
  const RunResult chosen = box.run({"--check", "-q", "-Pdelphi", "tree"});
  EXPECT_EQ(chosen.status, 1) << chosen.errors;
  EXPECT_EQ(chosen.output, "tree/a.pas\n");
}

}  // namespace
}  // namespace recase::e2e

namespace recase::e2e {
namespace {

// Each file is governed by the nearest project file above it, the search ending at the root of
// a repository; one run over a tree gives what a run in each of its folders gives.
TEST_F(FileLanguagesTest, TheNearestProjectFileAboveEachFileGovernsIt) {
  for (const char* dir : {"repo/.git", "repo/dic", "repo/db", "repo/src", "other"})
    fs::create_directories(box.path(dir));
  box.write("repo/dic/my.KEY", "MyWord\nbegin\n");
  ASSERT_EQ(box.run({"-M", "-Prepo/dic/my"}).status, 2);
  box.write(".recase", "--language=*.pas=sql\n");  // above the repository: not for its files
  box.write("repo/.recase", "-Pdic/my\n--include=*.pas\n");
  box.write("repo/db/.recase", "--language=*.inc=sql\n");
  box.write("repo/a.pas", "myword begin\n");      // my: changes; Pascal: would not
  box.write("repo/src/b.pas", "MyWord begin\n");  // my: stays
  box.write("repo/src/c.inc", "BEGIN\n");         // not taken: repo/.recase takes *.pas
  box.write("repo/db/q.sql", "select begin\n");   // SQL by name
  box.write("repo/db/x.inc", "select x\n");       // SQL by the rule of repo/db/.recase
  box.write("repo/db/y.pas", "begin select\n");   // Pascal by name: stays
  box.write("other/c.pas", "begin\n");            // SQL by the rule of ./.recase
  struct Case {
    std::string workDir;
    std::vector<std::string> args;
    std::string output;
  };
  const std::vector<Case> cases = {
      {".",
       {"--check", "-q", "repo", "other"},
       "repo/a.pas\nrepo/db/q.sql\nrepo/db/x.inc\nother/c.pas\n"},
      {"repo", {"--check", "-q", "."}, "a.pas\ndb/q.sql\ndb/x.inc\n"},
      {"repo/db", {"--check", "-q", "."}, "q.sql\nx.inc\n"},
      {"repo/db", {"--check", "-q", "../a.pas", "x.inc", "y.pas"}, "../a.pas\nx.inc\n"},
      {"other", {"--check", "-q", "c.pas", "../repo/src"}, "c.pas\n"},
  };
  for (const Case& c : cases) {
    const RunResult run = box.run(c.args, "", "", c.workDir);
    std::string args;
    for (const std::string& arg : c.args) args += arg + " ";
    EXPECT_EQ(run.status, 1) << c.workDir << ": " << args << run.errors;
    EXPECT_EQ(run.output, c.output) << c.workDir << ": " << args;
    EXPECT_EQ(run.errors, "") << c.workDir << ": " << args;
  }
  // Standard input by the name --stdin-filename gives it: its language, its project file, its
  // name in the output; no summary line; a name the selection leaves out goes through as it is.
  struct Piped {
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string output;
  };
  const std::vector<Piped> piped = {
      {{"--stdin-filename=repo/db/x.inc", "-"}, "select x\n", 0, "SELECT x\n"},
      {{"--stdin-filename=repo/a.pas", "-"}, "myword begin\n", 0, "MyWord begin\n"},
      {{"--check", "--stdin-filename=repo/db/q.sql", "-"}, "select 1\n", 1, "repo/db/q.sql\n"},
      {{"--diff", "--stdin-filename=repo/db/q.sql", "-"},
       "select 1\n",
       1,
       "--- a/repo/db/q.sql\n+++ b/repo/db/q.sql\n@@ -1,1 +1,1 @@\n-select 1\n+SELECT 1\n"},
      {{"--stdin-filename=repo/src/c.inc", "-"}, "BEGIN\n", 0, "BEGIN\n"},  // not *.pas
      {{"--stdin-filename=notes.txt", "-"}, "BEGIN select\n", 0, "BEGIN select\n"},
      {{"--check", "--stdin-filename=notes.txt", "-"}, "BEGIN select\n", 0, ""},
  };
  for (const Piped& p : piped) {
    const RunResult run = box.run(p.args, p.input);
    EXPECT_EQ(run.status, p.status) << p.args[p.args.size() - 2] << run.errors;
    EXPECT_EQ(run.output, p.output) << p.args[p.args.size() - 2];
    EXPECT_EQ(run.errors, "") << p.args[p.args.size() - 2];
  }
  const RunResult alone = box.run({"--stdin-filename=q.sql"}, "select\n");
  EXPECT_EQ(alone.status, 64);
  EXPECT_EQ(alone.errors,
            "recase: --stdin-filename=PATH names what - stands for: give - among the paths (see "
            "'recase --help')\r\n");

  // The plain filter takes the one above the current folder, up to the repository's root.
  EXPECT_EQ(box.run({"-q"}, "myword\n", "", "repo/src").output, "MyWord\n");
  // A project file below that would choose the run stops the run that meets it.
  fs::create_directories(box.path("repo/bad"));
  box.write("repo/bad/.recase", "-Wstolen.pas\n");
  box.write("repo/bad/d.pas", "BEGIN\n");
  // It does so whether the run meets it by a walk, by a file named (as a pre-commit hook names
  // them), or by the name of standard input (as an editor gives it).
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--check", "-q", "repo"},
                                             {"--check", "-q", "repo/bad/d.pas"},
                                             {"--in-place", "-q", "repo/a.pas", "repo/bad/d.pas"},
                                             {"-q", "--stdin-filename=repo/bad/d.pas", "-"}}) {
    const RunResult bad = box.run(args, "BEGIN\n");
    EXPECT_EQ(bad.status, 64) << args[2];
    EXPECT_EQ(bad.output, "") << args[2];
    EXPECT_EQ(bad.errors, "recase: " + fs::canonical(box.dir()).string() +
                              "/repo/bad/.recase line 1: -Wstolen.pas chooses the run, which a "
                              "project file may not do (see 'recase --help')\n")
        << args[2];
  }
  EXPECT_EQ(box.read("repo/bad/d.pas"), "BEGIN\n");
  EXPECT_FALSE(box.exists("stolen.pas"));
  EXPECT_EQ(box.run({"--check", "-q", "repo/db"}).status, 1) << "a run that does not meet it";
}

}  // namespace
}  // namespace recase::e2e

namespace recase::e2e {
namespace {

// Which files a walk takes: --include and --exclude by name, or by path from the directory named
// when the pattern holds a "/" ("**" for any folders), those of the command line in place of the
// project file's; a file named is taken whatever they say.
TEST_F(FileLanguagesTest, IncludeAndExcludeByNameAndByPath) {
  for (const char* name :
       {"sel/a.pas", "sel/sub/b.pas", "sel/sub/deep/c.pas", "sel/vendor/v.pas", "sel/gen/g.pas"}) {
    fs::create_directories(fs::path(box.path(name)).parent_path());
    box.write(name, "BEGIN\n");
  }
  fs::create_directories(box.path("sel/empty"));
  const std::string all =
      "sel/a.pas\nsel/gen/g.pas\nsel/sub/b.pas\nsel/sub/deep/c.pas\nsel/vendor/v.pas\n";
  struct Case {
    std::vector<std::string> options;
    std::string recase;  // sel/.recase, when not empty
    std::string output;
  };
  const std::vector<Case> cases = {
      {{}, "", all},
      {{"--exclude=vendor"}, "", "sel/a.pas\nsel/gen/g.pas\nsel/sub/b.pas\nsel/sub/deep/c.pas\n"},
      {{"--exclude=vendor/", "--exclude=gen"},
       "",
       "sel/a.pas\nsel/sub/b.pas\nsel/sub/deep/c.pas\n"},
      {{"--exclude=v.pas/"}, "", all},  // a folder pattern leaves files alone
      {{"--exclude=sub/*.pas"},
       "",
       "sel/a.pas\nsel/gen/g.pas\nsel/sub/deep/c.pas\nsel/vendor/v.pas\n"},
      {{"--exclude=**/deep"}, "", "sel/a.pas\nsel/gen/g.pas\nsel/sub/b.pas\nsel/vendor/v.pas\n"},
      {{"--exclude=/a.pas"},
       "",
       "sel/gen/g.pas\nsel/sub/b.pas\nsel/sub/deep/c.pas\nsel/vendor/v.pas\n"},
      {{"--include=sub/*.pas"}, "", "sel/sub/b.pas\n"},
      {{"--include=**/*.pas"}, "", all},
      {{"--include=sub/**"}, "", "sel/sub/b.pas\nsel/sub/deep/c.pas\n"},
      // The command line's patterns replace the project file's.
      {{}, "--exclude=gen\n--exclude=vendor\n", "sel/a.pas\nsel/sub/b.pas\nsel/sub/deep/c.pas\n"},
      {{"--exclude=sub"}, "--exclude=gen\n", "sel/a.pas\nsel/gen/g.pas\nsel/vendor/v.pas\n"},
      {{"--include=g*.pas"}, "--include=a.pas\n", "sel/gen/g.pas\n"},
  };
  for (const Case& c : cases) {
    fs::remove(box.path("sel/.recase"));
    if (!c.recase.empty()) box.write("sel/.recase", c.recase);
    std::vector<std::string> args = {"--check", "-q"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("sel");
    const RunResult run = box.run(args);
    std::string words;
    for (const std::string& arg : args) words += arg + " ";
    EXPECT_EQ(run.output, c.output) << words << c.recase;
    EXPECT_EQ(run.errors, "") << words << c.recase;
  }
  fs::remove(box.path("sel/.recase"));
  // A project file's path patterns go from its own directory, wherever the run starts.
  box.write("sel/sub/.recase", "--exclude=deep/*.pas\n");
  EXPECT_EQ(box.run({"--check", "-q", "sel"}).output,
            "sel/a.pas\nsel/gen/g.pas\nsel/sub/b.pas\nsel/vendor/v.pas\n");
  EXPECT_EQ(box.run({"--check", "-q", "."}, "", "", "sel/sub").output, "b.pas\n");
  EXPECT_EQ(box.run({"--check", "-q", "sub"}, "", "", "sel").output, "sub/b.pas\n");
  fs::remove(box.path("sel/sub/.recase"));
  // A file named is taken, excluded or not.
  EXPECT_EQ(box.run({"--check", "-q", "--exclude=*.pas", "sel/a.pas"}).output, "sel/a.pas\n");
  // A directory named in which nothing is taken says so.
  const RunResult none = box.run({"--check", "-q", "--include=*.none", "sel", "sel/empty"});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.errors,
            "recase: warning: sel: no file taken (see --include, --exclude and --language)\n"
            "recase: warning: sel/empty: no file taken (see --include, --exclude and "
            "--language)\n");
}

}  // namespace
}  // namespace recase::e2e

namespace recase::e2e {
namespace {

// In a git work tree the walk leaves out what git ignores, by the .gitignore files of each
// folder and those above it (held against git itself); --no-ignore takes everything.
// The environment variable `name` set to `value` (unset when empty) while it lives.
class EnvironmentValue {
 public:
  EnvironmentValue(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    if (value.empty())
      ::unsetenv(name);
    else
      ::setenv(name, value.c_str(), 1);
  }
  ~EnvironmentValue() {
    if (had_)
      ::setenv(name_, old_.c_str(), 1);
    else
      ::unsetenv(name_);
  }
  EnvironmentValue(const EnvironmentValue&) = delete;
  EnvironmentValue& operator=(const EnvironmentValue&) = delete;

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

TEST_F(FileLanguagesTest, TheFilesGitIgnoresAreLeftOut) {
  // git, and the program, with a home of their own and no system-wide configuration.
  const EnvironmentValue home("HOME", box.dir());
  const EnvironmentValue xdg("XDG_CONFIG_HOME", "");
  const EnvironmentValue noSystem("GIT_CONFIG_NOSYSTEM", "1");
  const EnvironmentValue noGlobal("GIT_CONFIG_GLOBAL", "");
  const std::string git = "git";
  if (std::system((git + " --version >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "git is not installed";
  const std::string repo = box.path("repo");
  fs::create_directories(repo);
  ASSERT_EQ(std::system(("cd '" + repo + "' && " + git + " init -q .").c_str()), 0);
  // Below the .gitignore files: the repository's own rules, then the user's excludes file,
  // which ~/.gitconfig names.
  box.write("repo/.git/info/exclude", "*.bak\n!keep.bak\n/sub/only.txt\n*.gen\n!y.swp\n");
  box.write(".gitconfig", "[core]\n\texcludesFile = ~/global-ignore\n");
  box.write("global-ignore", "*.swp\nglobal/\nkeep.bak\n");
  box.write("repo/.gitignore",
            "# comment\n*.log\nbuild/\n/top.txt\n!keep.log\ndocs/**/*.tmp\nvendor/**\n"
            "!vendor/keep/\n!vendor/keep/**\na/b\n\\#hash\ntrailing   \nCR.txt\r\n");
  fs::create_directories(box.path("repo/sub/deep"));
  box.write("repo/sub/.gitignore", "!*.log\nlocal.txt\n/anch.txt\n!*.gen\n");
  const std::vector<std::string> files = {"x.log",
                                          "keep.log",
                                          "sub/y.log",
                                          "build/b.txt",
                                          "sub/build/c.txt",
                                          "top.txt",
                                          "sub/top.txt",
                                          "docs/a/b/c.tmp",
                                          "docs/c.tmp",
                                          "docs/x.txt",
                                          "vendor/v.txt",
                                          "vendor/keep/k.txt",
                                          "a/b",
                                          "x/a/b",
                                          "#hash",
                                          "trailing",
                                          "sub/local.txt",
                                          "local.txt",
                                          "sub/anch.txt",
                                          "sub/deep/anch.txt",
                                          "normal.txt",
                                          "CR.txt",
                                          "build.txt",
                                          "x.bak",
                                          "keep.bak",
                                          "sub/only.txt",
                                          "only.txt",
                                          "a.gen",
                                          "sub/b.gen",
                                          "x.swp",
                                          "y.swp",
                                          "global/g.txt",
                                          "sub/global/h.txt"};
  for (const std::string& file : files) {
    fs::create_directories(fs::path(repo + "/" + file).parent_path());
    box.write("repo/" + file, "BEGIN\n");
  }
  // What git takes: each file that git check-ignore does not name.
  std::vector<std::string> sorted = files;
  std::sort(sorted.begin(), sorted.end());
  const auto gitTakes = [&]() {
    std::string taken;
    for (const std::string& file : sorted) {
      const int ignored =
          std::system(("cd '" + repo + "' && " + git + " check-ignore -q '" + file + "'").c_str());
      if (ignored != 0) taken += file + "\n";
    }
    return taken;
  };
  const std::string taken = gitTakes();
  ASSERT_EQ(taken.find("x.swp"), std::string::npos) << "the user's excludes file is read";
  const RunResult run = box.run({"--check", "-q", "--include=*", "."}, "", "", "repo");
  EXPECT_EQ(run.output, taken);
  EXPECT_EQ(run.errors, "");
  // Without core.excludesFile, the user's excludes file is git's default one.
  fs::remove(box.path(".gitconfig"));
  fs::create_directories(box.path(".config/git"));
  box.write(".config/git/ignore", "*.bak\nsub/\n");
  EXPECT_EQ(box.run({"--check", "-q", "--include=*", "."}, "", "", "repo").output, gitTakes());
  box.write(".gitconfig", "[core]\n\texcludesFile = ~/global-ignore\n");
  // A linked work tree, whose .git is a file, shares the repository's own rules.
  const std::string linked = box.path("linked");
  ASSERT_EQ(std::system(("cd '" + repo + "' && " + git +
                         " -c user.email=t@example.com -c user.name=t commit -q --allow-empty -m t"
                         " && " +
                         git + " worktree add -q '" + linked + "' 2>/dev/null")
                            .c_str()),
            0);
  box.write("linked/x.bak", "BEGIN\n");
  box.write("linked/x.pas", "BEGIN\n");
  EXPECT_EQ(box.run({"--check", "-q", "--include=*", "."}, "", "", "linked").output, "x.pas\n");
  // Below the work tree's top, the .gitignore files above still count.
  std::string below;
  for (std::size_t at = 0; at < taken.size();) {
    const std::size_t lf = taken.find('\n', at);
    const std::string line = taken.substr(at, lf - at);
    if (line.starts_with("sub/")) below += line.substr(4) + "\n";
    at = lf + 1;
  }
  EXPECT_EQ(box.run({"--check", "-q", "--include=*", "."}, "", "", "repo/sub").output, below);
  const RunResult all =
      box.run({"--check", "-q", "--include=*", "--no-ignore", "."}, "", "", "repo");
  EXPECT_EQ(std::count(all.output.begin(), all.output.end(), '\n'),
            static_cast<std::ptrdiff_t>(files.size()));
  // Outside a work tree a .gitignore is a file like any other.
  fs::remove_all(repo + "/.git");
  const RunResult outside = box.run({"--check", "-q", "--include=*", "."}, "", "", "repo");
  EXPECT_EQ(std::count(outside.output.begin(), outside.output.end(), '\n'),
            static_cast<std::ptrdiff_t>(files.size()));
}

}  // namespace
}  // namespace recase::e2e

namespace recase::e2e {
namespace {

// A repository of Pascal, SQL and Fortran with nested project files and a .gitignore: one run
// over it gives what a run in each folder on its own files gives.
TEST_F(FileLanguagesTest, OneRunOverAMixedRepositoryIsTheRunsOfItsFolders) {
  for (const char* dir : {"repo/.git", "repo/app", "repo/db/old", "repo/num", "repo/build"})
    fs::create_directories(box.path(dir));
  box.write("repo/.gitignore", "build/\n*.bak\n");
  box.write("repo/app/.recase", "--exclude=gen_*\n");
  box.write("repo/db/.recase", "--language=*.inc=sql\n--exclude=old/\n");
  const std::string pascal = sample("pascal", "sample", "pas");
  const std::string sql = sample("sql", "sample", "sql");
  const std::string fortran = sample("fortran", "sample", "f90");
  box.write("repo/app/main.pas", pascal);
  box.write("repo/app/gen_x.pas", pascal);
  box.write("repo/app/keep.bak", pascal);
  box.write("repo/db/schema.sql", sql);
  box.write("repo/db/part.inc", sql);
  box.write("repo/db/old/legacy.sql", sql);
  box.write("repo/num/solver.f90", fortran);
  box.write("repo/build/out.pas", pascal);
  box.write("repo/top.pas", "program top; begin end.\n");  // already as the dictionary spells
  const RunResult whole = box.run({"--diff", "-q", "repo"});
  EXPECT_EQ(whole.status, 1) << whole.errors;
  std::string folders;
  for (const char* dir : {"repo", "repo/app", "repo/db", "repo/num"}) {
    // Each folder's own files, named one by one, run from the folder itself.
    std::vector<std::string> args = {"--diff", "-q"};
    for (const fs::directory_entry& entry : fs::directory_iterator(box.path(dir))) {
      const std::string name = entry.path().filename().string();
      if (!entry.is_regular_file() || name.starts_with('.') || name.starts_with("gen_") ||
          name.ends_with(".bak"))
        continue;
      args.push_back(name);
    }
    std::sort(args.begin() + 2, args.end());
    const RunResult run = box.run(args, "", "", dir);
    std::string diff = run.output;
    // The names as the run over the whole tree gives them.
    const std::string prefix = std::string(dir) + "/";
    for (std::size_t at = 0; (at = diff.find(" a/", at)) != std::string::npos; at += 3)
      diff.insert(at + 3, prefix);
    for (std::size_t at = 0; (at = diff.find(" b/", at)) != std::string::npos; at += 3)
      diff.insert(at + 3, prefix);
    folders += diff;
  }
  // The run over the tree takes the folders' files in the order of their paths.
  EXPECT_EQ(whole.output.size(), folders.size());
  for (const char* name :
       {"repo/app/main.pas", "repo/db/schema.sql", "repo/db/part.inc", "repo/num/solver.f90"})
    EXPECT_NE(whole.output.find("--- a/" + std::string(name) + "\n"), std::string::npos) << name;
  for (const char* name : {"gen_x.pas", "keep.bak", "legacy.sql", "out.pas", "top.pas"})
    EXPECT_EQ(whole.output.find(name), std::string::npos) << name;
  auto hunks = [](const std::string& diff) {
    std::vector<std::string> files;
    for (std::size_t at = 0; (at = diff.find("--- a/", at)) != std::string::npos;) {
      const std::size_t next = diff.find("--- a/", at + 1);
      files.push_back(diff.substr(at, next == std::string::npos ? next : next - at));
      at = next == std::string::npos ? diff.size() : next;
    }
    std::sort(files.begin(), files.end());
    return files;
  };
  EXPECT_EQ(hunks(whole.output), hunks(folders));
}

}  // namespace
}  // namespace recase::e2e
