// The README's workflows run as they are written there, with this program first on the PATH, on
// a small tree: the shell blocks line by line, each line ending with the status its comment (or
// the test) says; the Neovim set-up in Neovim, the GitHub Actions steps as a runner takes them.
// The tree ends as the README says.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/run_program.h"

namespace recase::e2e {
namespace {

namespace fs = std::filesystem;

// The lines of the README's indented block that begins with `firstLine`; empty when there is
// none.
std::vector<std::string> readmeBlock(const std::string& firstLine) {
  const std::string readme = readFileBytes(std::string(RECASE_SOURCE_DIR) + "/README.md");
  std::vector<std::string> lines;
  std::size_t at = readme.find("\n    " + firstLine);
  if (at == std::string::npos) return lines;
  ++at;
  while (at < readme.size() && readme.compare(at, 4, "    ") == 0) {
    const std::size_t lf = readme.find('\n', at);
    lines.push_back(readme.substr(at + 4, lf - at - 4));
    at = lf == std::string::npos ? readme.size() : lf + 1;
  }
  return lines;
}

// Runs each line in `dir` through the shell, with the program's folder first on the PATH (and
// `less` as `cat`, as it is on no terminal); the status of each line.
std::vector<int> runLines(const Sandbox& box, const std::string& dir,
                          const std::vector<std::string>& lines) {
  fs::create_directories(box.path("bin"));
  box.write("bin/less", "#!/bin/sh\nexec cat\n");
  fs::permissions(box.path("bin/less"), fs::perms::owner_all);
  std::vector<int> statuses;
  for (const std::string& line : lines) {
    // The line itself may hold quotes: it goes to bash through a file instead.
    box.write("line.sh", line + "\n");
    const std::string run = "cd '" + box.path(dir) + "' && PATH='" + box.dir() + ":" +
                            box.path("bin") + ":'\"$PATH\" bash '" + box.path("line.sh") +
                            "' >/dev/null 2>&1";
    const int status = std::system(run.c_str());
    statuses.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
  return statuses;
}

// The status of `command` run by the shell.
int shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// How often `part` stands in `text`.
std::size_t countOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

class ReadmeWorkflowTest : public testing::Test {
 protected:
  void SetUp() override {
    // The default dictionary installed next to the program, with its recase.CFG.
    for (const char* name : {"recase.$$$", "recase.CFG", "recase.KEY", "recase.ID", "recase.CMT"})
      box.write(name, readFileBytes(std::string(RECASE_BUILD_DIR) + "/" + name));
  }
  Sandbox box;
};

TEST_F(ReadmeWorkflowTest, AProjectFileWithADictionaryOfItsOwn) {
  const std::vector<std::string> lines = readmeBlock("printf '%s\\n' -Pdic/pascal");
  ASSERT_EQ(lines.size(), 5u);
  fs::create_directories(box.path("proj/dic"));
  for (const char* ext : {".KEY", ".ID", ".CMT"})
    box.write(std::string("proj/dic/pascal") + ext,
              readFileBytes(std::string(RECASE_SOURCE_DIR) + "/data/recase" + ext));
  box.write("proj/a.pas", "PROGRAM x; BEGIN WRITELN('Hi') END.\n");
  box.write("proj/notes.txt", "BEGIN\n");
  EXPECT_EQ(runLines(box, "proj", lines), (std::vector<int>{0, 2, 1, 0, 0}));
  EXPECT_EQ(box.read("proj/a.pas"), "program x; begin WriteLn('Hi') end.\n");
  EXPECT_EQ(box.read("proj/notes.txt"), "BEGIN\n");
}

TEST_F(ReadmeWorkflowTest, LearningATreesSpellings) {
  const std::vector<std::string> lines = readmeBlock("recase --learn src > project.ID");
  ASSERT_EQ(lines.size(), 6u);
  fs::create_directories(box.path("t/src/sub"));
  box.write("t/src/main.pas", "uses util;\nbegin FileName := 1; FileName := FileName; end.\n");
  box.write("t/src/sub/util.pp", "unit util;\nvar filename: integer;\nbegin FILENAME := 2; end.\n");
  box.write("t/src/sub/defs.inc", "const filename_size = 8; FILENAME = 1;\n");
  EXPECT_EQ(runLines(box, "t", lines), (std::vector<int>{0, 0, 2, 1, 0, 0}));
  EXPECT_EQ(box.read("t/src/sub/util.pp"),
            "unit util;\nvar FileName: Integer;\nbegin FileName := 2; end.\n");
  EXPECT_EQ(box.read("t/src/sub/defs.inc"), "const filename_size = 8; FileName = 1;\n");
}

// The README's init.lua for Neovim, as it stands: opening a Pascal file starts the server,
// and writing the buffer formats it through the server first, in the Neovim that is installed.
TEST_F(ReadmeWorkflowTest, NeovimFormatsOnSaveThroughTheServer) {
  if (shell("command -v nvim >/dev/null") != 0) GTEST_SKIP() << "Neovim is not installed";
  const std::vector<std::string> lines = readmeBlock("-- init.lua");
  ASSERT_GE(lines.size(), 5u);
  std::string init;
  for (const std::string& line : lines) init += line + "\n";
  box.write("init.lua", init);
  const std::string text = "PROGRAM demo;\n{ BEGIN stays }\nBEGIN WRITELN('End') END.\n";
  box.write("prog.pas", text);
  box.write("expected.pas", text);
  ASSERT_EQ(box.run({"--in-place", "-q", "expected.pas"}).status, 0);
  ASSERT_NE(box.read("expected.pas"), text);
  // Written once the server's diagnostics show that it is attached; the write must wait for
  // nothing else.
  const std::string run = "cd '" + box.dir() + "' && PATH='" + box.dir() + ":'\"$PATH\" HOME='" +
                          box.dir() + "' XDG_STATE_HOME='" + box.dir() +
                          "' timeout 60 nvim --headless -n -i NONE -u init.lua -c 'lua "
                          "vim.wait(10000, function() return #vim.diagnostic.get(0) > 0 end, 20)' "
                          "-c write -c 'qall!' prog.pas </dev/null >/dev/null 2>&1";
  EXPECT_EQ(shell(run), 0);
  EXPECT_EQ(box.read("prog.pas"), box.read("expected.pas"));
}

// The README's runs over whole trees, the install's folder being the program's here.
TEST_F(ReadmeWorkflowTest, RunsOverWholeTrees) {
  std::vector<std::string> lines = readmeBlock("recase --check src ");
  ASSERT_EQ(lines.size(), 6u);
  for (std::string& line : lines) {
    if (const std::size_t at = line.find("/usr/local/lib/recase"); at != std::string::npos)
      line.replace(at, 21, box.dir());
  }
  box.write("sql.$$$", readFileBytes(std::string(RECASE_BUILD_DIR) + "/sql.$$$"));
  for (const char* dir : {"t/src/sub", "t/db"}) fs::create_directories(box.path(dir));
  box.write("t/src/a.pas", "BEGIN END.\n");
  box.write("t/src/sub/b.pp", "begin end.\n");
  box.write("t/db/q.sql", "select 1;\n");
  box.write("t/a.pas", "PROGRAM a;\n");
  box.write("t/b.pas", "program b;\n");
  EXPECT_EQ(runLines(box, "t", lines), (std::vector<int>{1, 1, 0, 1, 0, 0}));
  EXPECT_TRUE(box.read("t/fix.diff").starts_with("--- a/src/a.pas\n+++ b/src/a.pas\n"));
  EXPECT_EQ(box.read("t/src/a.pas"), "begin end.\n");
  EXPECT_EQ(box.read("t/db/q.sql"), "SELECT 1;\n");
  EXPECT_EQ(box.read("t/ab.pas"), "program a;\nprogram b;\n");
}

// The README's dictionary of one's own: compiled by the make run, then used by a conversion.
TEST_F(ReadmeWorkflowTest, ADictionaryOfOnesOwn) {
  const std::vector<std::string> lines = readmeBlock("  recase -M -P\"$PWD/mylang\"");
  ASSERT_EQ(lines.size(), 2u);
  fs::create_directories(box.path("own"));
  box.write("own/mylang.KEY", "BEGIN\nEND\n");
  box.write("own/mylang.CMT", "{ }\n");
  box.write("own/in.txt", "begin x end {begin}\n");
  EXPECT_EQ(runLines(box, "own", lines), (std::vector<int>{2, 0}));
  EXPECT_EQ(box.read("own/out.txt"), "BEGIN x END {begin}\n");
}

// The README's examples that show a command after "$ " and then what it prints: in a folder that
// stands for /home/me/src, holding the learnt layer of the README (FileName), with the program
// for the install's /usr/local/lib/recase, each prints what the README shows.
TEST_F(ReadmeWorkflowTest, ExamplesPrintWhatTheReadmeShows) {
  const std::string readme = readFileBytes(std::string(RECASE_SOURCE_DIR) + "/README.md");
  fs::create_directories(box.path("me/src/src"));
  box.write("me/src/project.ID", "FileName\n");
  box.write("me/src/src/a.pas", "var FileName: Integer;\nbegin Result := 1 end.\n");
  ASSERT_EQ(runLines(box, "me/src", {"recase -M -P\"$PWD/project\""}), (std::vector<int>{2}));
  const std::string here = fs::canonical(box.path("me/src")).string();
  const std::string program = fs::canonical(box.dir()).string();
  int examples = 0;
  for (std::size_t at = readme.find("\n    $ recase "); at != std::string::npos;
       at = readme.find("\n    $ recase ", at + 1)) {
    const std::size_t end = readme.find('\n', at + 1);
    const std::string command = readme.substr(at + 7, end - at - 7);
    std::string shown;  // the lines after it, to the next command or the block's end
    for (std::size_t line = end + 1;
         readme.compare(line, 4, "    ") == 0 && readme.compare(line, 6, "    $ ") != 0;) {
      const std::size_t lf = readme.find('\n', line);
      shown += readme.substr(line + 4, lf - line - 4) + "\n";
      line = lf + 1;
    }
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"/home/me/src", here}, {"/usr/local/lib/recase", program}}) {
      for (std::size_t p = shown.find(from); p != std::string::npos; p = shown.find(from, p))
        shown.replace(p, from.size(), to), p += to.size();
    }
    box.write("line.sh", command + "\n");
    shell("cd '" + box.path("me/src") + "' && PATH='" + box.dir() + ":'\"$PATH\" bash '" +
          box.path("line.sh") + "' >'" + box.path("shown.txt") + "' 2>/dev/null");
    EXPECT_EQ(box.read("shown.txt"), shown) << command;
    ++examples;
  }
  EXPECT_GE(examples, 4);
}

// The README's two ways to keep the names that a program keeps at run time: a keep list, or
// the spellings of one's own in a layer that goes first. Each keeps them as the code has them.
TEST_F(ReadmeWorkflowTest, NamesKeptByAKeepListOrALayer) {
  const std::vector<std::string> lines = readmeBlock("recase --keep-list=keep.txt --in-place src");
  ASSERT_EQ(lines.size(), 4u);
  const std::string code = "type TMode = (COPY, STORED, FINAL);\nBEGIN WRITELN(COPY) END.\n";
  const std::string kept = "type TMode = (COPY, STORED, FINAL);\nbegin WriteLn(COPY) end.\n";
  for (const char* dir : {"list/src", "layer/src"}) fs::create_directories(box.path(dir));
  box.write("list/keep.txt", "COPY\nSTORED\nFINAL\n");
  box.write("list/src/m.pas", code);
  box.write("layer/src/m.pas", code);
  EXPECT_EQ(runLines(box, "list", {lines[0]}), (std::vector<int>{0}));
  EXPECT_EQ(box.read("list/src/m.pas"), kept);
  EXPECT_EQ(runLines(box, "layer", {lines[1], lines[2], lines[3]}), (std::vector<int>{0, 2, 0}));
  EXPECT_EQ(box.read("layer/src/m.pas"), kept);
}

// The README's pre-commit configuration, with the placeholders filled in (the hooks' repository
// and a tag of it, the folder of the dictionaries for the install's): its hook respells the SQL
// files it is given and no others, fails when it changed one, and passes once none changes.
TEST_F(ReadmeWorkflowTest, PreCommitConfigurationTakesTheSqlDictionary) {
  if (shell("command -v pre-commit >/dev/null && command -v git >/dev/null") != 0)
    GTEST_SKIP() << "pre-commit or git is not installed";
  std::vector<std::string> lines = readmeBlock("- repo: <this repository>");
  ASSERT_GE(lines.size(), 5u);
  box.write("sql.$$$", readFileBytes(std::string(RECASE_BUILD_DIR) + "/sql.$$$"));
  std::string config = "repos:\n";
  for (std::string line : lines) {
    for (const auto& [from, to] :
         std::vector<std::pair<std::string, std::string>>{{"<this repository>", box.path("hooks")},
                                                          {"<a tag>", "v1"},
                                                          {"/usr/local/lib/recase", box.dir()}}) {
      if (const std::size_t at = line.find(from); at != std::string::npos)
        line.replace(at, from.size(), to);
    }
    config += line + "\n";
  }
  fs::create_directories(box.path("hooks"));
  fs::create_directories(box.path("work"));
  box.write("hooks/.pre-commit-hooks.yaml",
            readFileBytes(std::string(RECASE_SOURCE_DIR) + "/.pre-commit-hooks.yaml"));
  box.write("work/.pre-commit-config.yaml", config);
  box.write("work/q.sql", "select x FROM t -- select\n;\n");
  box.write("work/a.pas", "BEGIN END.\n");
  const std::string git = "git -c user.email=t@example.com -c user.name=t ";
  const std::string env = "HOME='" + box.dir() + "' PRE_COMMIT_HOME='" + box.path("cache") +
                          "' PATH='" + box.dir() + ":'\"$PATH\" ";
  ASSERT_EQ(shell("cd '" + box.path("hooks") + "' && " + git + "init -q && " + git + "add . && " +
                  git + "commit -qm hooks && " + git + "tag v1"),
            0);
  ASSERT_EQ(shell("cd '" + box.path("work") + "' && " + git + "init -q && " + git + "add ."), 0);
  const std::string run =
      "cd '" + box.path("work") + "' && " + env + "pre-commit run --all-files >/dev/null 2>&1";
  EXPECT_EQ(shell(run), 1) << config;
  EXPECT_EQ(box.read("work/q.sql"), "SELECT x FROM t -- select\n;\n");
  EXPECT_EQ(box.read("work/a.pas"), "BEGIN END.\n");
  EXPECT_EQ(shell(run), 0);
}

// The files that the editor tests save, each with its --in-place result; and a Pascal file
// under a project file that holds a usage error, which the program refuses (64): the editor
// must keep it as it is.
class EditorRecipeTest : public ReadmeWorkflowTest {
 protected:
  void SetUp() override {
    ReadmeWorkflowTest::SetUp();
    box.write("sql.$$$", readFileBytes(std::string(RECASE_BUILD_DIR) + "/sql.$$$"));
    for (const auto& [name, text] : files) {
      box.write(name, text);
      box.write("expected-" + name, text);
      ASSERT_EQ(box.run({"--in-place", "-q", "expected-" + name}).status, 0);
      ASSERT_NE(box.read("expected-" + name), text) << name;
    }
    fs::create_directories(box.path("bad"));
    box.write("bad/.recase", "-Rsomething\n");
    box.write("bad/prog.pas", files[0].second);
  }
  // Runs `command` in the folder with the program first on the PATH and the folder as HOME.
  int inBox(const std::string& command) const {
    return shell("cd '" + box.dir() + "' && PATH='" + box.dir() + ":'\"$PATH\" HOME='" + box.dir() +
                 "' timeout 60 " + command + " </dev/null >/dev/null 2>&1");
  }
  const std::vector<std::pair<std::string, std::string>> files = {
      {"prog.pas", "PROGRAM demo;\n{ BEGIN stays }\nBEGIN WRITELN('End') END.\n"},
      {"q.sql", "select x FROM t -- select\n;\n"},
  };
};

// The README's filter commands for Vim and Neovim, as they stand in its text: the command
// itself, and the autocommand that runs it on save.
TEST_F(EditorRecipeTest, VimFilterCommandsRespell) {
  const std::string readme = readFileBytes(std::string(RECASE_SOURCE_DIR) + "/README.md");
  std::vector<std::string> commands;
  for (const std::string start : {"`:%!recase", "`autocmd BufWritePre"}) {
    const std::size_t at = readme.find(start);
    ASSERT_NE(at, std::string::npos) << start;
    commands.push_back(readme.substr(at + 1, readme.find('`', at + 1) - at - 1));
  }
  commands[0].erase(0, 1);  // ":%!..." given with -c
  int editors = 0;
  for (const std::string editor : {"vim", "nvim"}) {
    if (shell("command -v " + editor + " >/dev/null") != 0) continue;
    ++editors;
    for (const std::string& command : commands) {
      const bool onSave = command.starts_with("autocmd");
      for (const auto& [name, text] : files) {
        box.write(name, text);
        EXPECT_EQ(inBox(editor + " -u NONE -i NONE -N -es -c \"" + command + "\" -c " +
                        (onSave ? "'set modified' -c wq " : "wq ") + name),
                  0)
            << editor << ": " << command << " " << name;
        EXPECT_EQ(box.read(name), box.read("expected-" + name)) << editor << ": " << command;
      }
    }
  }
  if (editors == 0) GTEST_SKIP() << "neither Vim nor Neovim is installed";
}

// The README's vimrc for ALE, as it stands: saving fixes the buffer through the program.
TEST_F(EditorRecipeTest, VimWithAleFixesOnSave) {
  if (shell(
          "command -v vim >/dev/null && [ -d /usr/share/vim/vimfiles/pack/dist-bundle/opt/ale ]") !=
      0)
    GTEST_SKIP() << "Vim with Debian's vim-ale is not installed";
  const std::vector<std::string> lines = readmeBlock("\" vimrc");
  ASSERT_GE(lines.size(), 4u);
  std::string vimrc;
  for (const std::string& line : lines) vimrc += line + "\n";
  box.write("vimrc", vimrc);
  // ALE fixes after the write, in the background, and writes the buffer again: wait for it.
  const std::string wait =
      "let n = 0 | while n < 100 && has_key(get(g:, 'ale_fix_buffer_data', {}), bufnr('')) | "
      "sleep 100m | let n += 1 | endwhile | sleep 200m";
  for (const std::string name : {"prog.pas", "q.sql", "bad/prog.pas"}) {
    EXPECT_EQ(inBox("vim -N -u vimrc -i NONE -es -c w -c \"" + wait + "\" -c 'qa!' " + name), 0)
        << name;
  }
  for (const auto& [name, text] : files)
    EXPECT_EQ(box.read(name), box.read("expected-" + name)) << name;
  EXPECT_EQ(box.read("bad/prog.pas"), files[0].second);
}

// The README's init.el for Emacs, as it stands: saving respells the buffer through the program.
TEST_F(EditorRecipeTest, EmacsFiltersOnSave) {
  if (shell("command -v emacs >/dev/null") != 0) GTEST_SKIP() << "Emacs is not installed";
  const std::vector<std::string> lines = readmeBlock(";; init.el");
  ASSERT_GE(lines.size(), 5u);
  std::string init;
  for (const std::string& line : lines) init += line + "\n";
  box.write("init.el", init);
  for (const std::string name : {"prog.pas", "q.sql", "bad/prog.pas"}) {
    EXPECT_EQ(inBox("emacs --batch -Q -l init.el " + name +
                    " --eval '(progn (set-buffer-modified-p t) (save-buffer))'"),
              0)
        << name;
  }
  for (const auto& [name, text] : files)
    EXPECT_EQ(box.read(name), box.read("expected-" + name)) << name;
  EXPECT_EQ(box.read("bad/prog.pas"), files[0].second);
}

// The README's eglot line for Emacs, as it stands in its text: eglot, from Debian's elpa-eglot,
// starts the server for a Pascal file and formats the buffer through it.
TEST_F(EditorRecipeTest, EmacsEglotFormatsThroughTheServer) {
  if (shell("command -v emacs >/dev/null && ls -d /usr/share/emacs/site-lisp/elpa/eglot-* "
            ">/dev/null 2>&1") != 0)
    GTEST_SKIP() << "Emacs with Debian's elpa-eglot is not installed";
  const std::string readme = readFileBytes(std::string(RECASE_SOURCE_DIR) + "/README.md");
  const std::size_t at = readme.find("`(add-to-list 'eglot-server-programs");
  ASSERT_NE(at, std::string::npos);
  std::string line = readme.substr(at + 1, readme.find('`', at + 1) - at - 1);
  std::replace(line.begin(), line.end(), '\n', ' ');
  box.write("init.el", "(require 'eglot)\n" + line + "\n");
  ASSERT_EQ(shell("cd '" + box.dir() + "' && git init -q ."), 0);  // the file's project
  EXPECT_EQ(inBox("emacs --batch -Q --eval '(progn (setq package-directory-list (list "
                  "\"/usr/share/emacs/site-lisp/elpa\")) (package-initialize))' -l init.el "
                  "prog.pas --eval '(progn (apply (function eglot) (eglot--guess-contact)) "
                  "(eglot-format-buffer) (save-buffer))'"),
            0);
  EXPECT_EQ(box.read("prog.pas"), box.read("expected-prog.pas"));
}

// The README's GitHub Actions steps, run as a runner runs them: each `run` by `bash -e`, one
// after the other until one fails; the upload step is held to the file it names.
TEST_F(ReadmeWorkflowTest, GithubActionsStepsUploadTheLogThenFail) {
  const std::vector<std::string> lines = readmeBlock("- run: recase --check --format=sarif");
  struct Step {
    std::string run;    // the command of a `run` step
    std::string sarif;  // or the file of the upload step
  };
  std::vector<Step> steps;
  for (const std::string& line : lines) {
    if (line.starts_with("- run: ")) steps.push_back({line.substr(7), ""});
    if (line.starts_with("- uses: github/codeql-action/upload-sarif@")) steps.push_back({"", ""});
    if (const std::size_t at = line.find("sarif_file: "); at != std::string::npos) {
      ASSERT_FALSE(steps.empty());
      steps.back().sarif = line.substr(at + 12, line.find_first_of(" }", at + 12) - at - 12);
    }
  }
  ASSERT_EQ(steps.size(), 3u);
  ASSERT_EQ(steps[1].sarif, "recase.sarif");
  fs::create_directories(box.path("ci/src"));
  // The steps that ran, each with its status and its standard output (the upload step: the
  // log it finds).
  const auto job = [&]() {
    std::vector<std::pair<int, std::string>> ran;
    for (const Step& step : steps) {
      if (step.run.empty()) {
        const std::string log = box.read("ci/" + step.sarif);
        ran.push_back(
            {log.starts_with("{") && log.find("\"version\":\"2.1.0\"") != std::string::npos ? 0 : 1,
             log});
      } else {
        box.write("step.sh", step.run + "\n");
        const int status =
            shell("cd '" + box.path("ci") + "' && PATH='" + box.dir() + ":'\"$PATH\" bash -e '" +
                  box.path("step.sh") + "' >'" + box.path("step.out") + "' 2>/dev/null");
        ran.push_back({status, box.read("step.out")});
      }
      if (ran.back().first != 0) break;
    }
    return ran;
  };
  // Findings: the log is made and uploaded with one result a token, then the job fails with a
  // warning a token.
  box.write("ci/src/a.pas", "PROGRAM demo;\nBEGIN WRITELN(1) END.\n");
  box.write("ci/src/b.pas", "program ok;\nbegin end.\n");
  std::vector<std::pair<int, std::string>> ran = job();
  ASSERT_EQ(ran.size(), 3u);
  EXPECT_EQ(ran[0].first, 0);
  EXPECT_EQ(ran[1].first, 0);
  EXPECT_EQ(countOf(ran[1].second, "\"ruleId\""), 4u) << ran[1].second;
  EXPECT_EQ(ran[2].first, 1);
  EXPECT_EQ(countOf(ran[2].second, "::warning file=src/a.pas,line="), 4u) << ran[2].second;
  EXPECT_EQ(countOf(ran[2].second, "\n"), 4u) << ran[2].second;
  // A tree as the dictionary spells it: every step passes, the log holds no result.
  ASSERT_EQ(box.run({"--in-place", "-q", "src"}, "", "", "ci").status, 0);
  ran = job();
  ASSERT_EQ(ran.size(), 3u);
  EXPECT_EQ(ran[0].first, 0);
  EXPECT_EQ(ran[1].first, 0);
  EXPECT_EQ(countOf(ran[1].second, "\"ruleId\""), 0u);
  EXPECT_EQ(ran[2], (std::pair<int, std::string>{0, ""}));
  // A file refused (binary) is no finding: the first step fails the job.
  box.write("ci/src/c.pas", std::string("begin\0end.\n", 11));
  ran = job();
  ASSERT_EQ(ran.size(), 1u);
  EXPECT_NE(ran[0].first, 0);
}

}  // namespace
}  // namespace recase::e2e
