// Runs on paths end to end: files, standard input and directories named as arguments, in each
// mode, with the kinds of path that must be refused; the status, both outputs, and the tree
// afterwards down to inodes and change times. Also the diff applied by patch and git apply, and
// Ctrl-C in the middle of a large run in place.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/fault_support.h"
#include "tests/e2e/run_program.h"

namespace recase::e2e {
namespace {

namespace fs = std::filesystem;

// Files are tried as a user who may not write a read-only file: when the tests run as root, the
// program runs as this user, who then owns the sandbox.
constexpr uid_t kPlainUser = 65534;

struct FullResult {
  int status = -1;
  int signal = 0;
  std::string output, errors;
};

// One entry of a tree as it stands: what a run must leave alone, it leaves exactly so.
struct EntryState {
  std::string kind;     // "file", "dir", "link", "other"
  std::string content;  // a file's bytes, a link's target
  ino_t inode = 0;
  std::int64_t modifiedNs = 0;
  mode_t mode = 0;
  nlink_t links = 0;
  friend bool operator==(const EntryState&, const EntryState&) = default;
};

using TreeState = std::map<std::string, EntryState>;

// A file's bytes read in one go (readFileBytes goes byte by byte, slow for large files under
// the sanitizers); empty when it cannot be read.
std::string slurp(const std::string& path) {
  std::string bytes;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    char block[1 << 16];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;) bytes.append(block, n);
    std::fclose(file);
  }
  return bytes;
}

TreeState stateOf(const std::string& root) {
  TreeState state;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    const std::string path = entry.path().lexically_relative(root).string();
    if (path == "recase") continue;  // the program itself, large under the sanitizers
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) != 0) continue;
    EntryState e;
    e.inode = info.st_ino;
    e.modifiedNs =
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    e.mode = info.st_mode;
    e.links = info.st_nlink;
    if (S_ISREG(info.st_mode)) {
      e.kind = "file";
      e.content = slurp(entry.path());
    } else if (S_ISDIR(info.st_mode)) {
      e.kind = "dir";
      e.modifiedNs = 0;  // a directory changes when a file in it is renamed over
    } else if (S_ISLNK(info.st_mode)) {
      e.kind = "link";
      e.content = fs::read_symlink(entry.path()).string();
    } else {
      e.kind = "other";
    }
    state[path] = e;
  }
  return state;
}

class FileRunsTest : public testing::Test {
 protected:
  void SetUp() override {
    box.write("recase.KEY", "begin\nend\n");
    box.write("recase.CMT", "{ }\n");
    ASSERT_EQ(box.run({"-M"}).status, 2);
    box.write("my.KEY", "begin\nend\n");
    box.write("my.CMT", "{ }\n");
    ASSERT_EQ(box.run({"-M", "-Pmy"}).status, 2);
  }

  void writeFile(const std::string& name, const std::string& bytes, mode_t mode = 0644) const {
    fs::create_directories(fs::path(box.path(name)).parent_path());
    box.write(name, bytes);
    ASSERT_EQ(::chmod(box.path(name).c_str(), mode), 0);
  }

  // Runs the program in the sandbox without a shell, as the plain user when the tests run as
  // root; standard input is `input`, both outputs are kept.
  // `prepare` runs in the child before the program starts, after the change of user.
  FullResult runAs(const std::vector<std::string>& args, const std::string& input = "",
                   void (*prepare)() = nullptr) const {
    const bool root = ::geteuid() == 0;
    if (root) {
      for (const fs::directory_entry& entry : fs::recursive_directory_iterator(box.dir()))
        EXPECT_EQ(::lchown(entry.path().c_str(), kPlainUser, kPlainUser), 0);
      EXPECT_EQ(::chown(box.dir().c_str(), kPlainUser, kPlainUser), 0);
    }
    std::string io = (fs::temp_directory_path() / "recase-files-io-XXXXXX").string();
    EXPECT_NE(::mkdtemp(io.data()), nullptr);
    writeFileBytes(io + "/in", input);
    const int in = ::open((io + "/in").c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open((io + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = ::open((io + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_TRUE(in >= 0 && out >= 0 && err >= 0) << "cannot open the files in " << io;
    const pid_t pid = launch(box, args, in, out, err, [root, prepare] {
      if (root && (::setgid(kPlainUser) != 0 || ::setuid(kPlainUser) != 0)) ::_exit(126);
      if (prepare) prepare();
    });
    for (const int fd : {in, out, err}) ::close(fd);
    const Ended ended = waitFor(pid);
    FullResult result;
    result.status = ended.status;
    result.signal = ended.signal;
    result.output = readFileBytes(io + "/out");
    result.errors = readFileBytes(io + "/err");
    fs::remove_all(io);
    return result;
  }

  Sandbox box;
};

const std::string kDiffOfA =
    "--- a/t/a.pas\n+++ b/t/a.pas\n@@ -1,2 +1,2 @@\n-BEGIN x; { Begin } END\n"
    "+begin x; { Begin } end\n end.\n";
const std::string kDiffOfB = "--- a/t/sub/b.pp\n+++ b/t/sub/b.pp\n@@ -1,1 +1,1 @@\n-End\n+end\n";

TEST_F(FileRunsTest, PathKindsTimesModes) {
  // A clean tree and a folder of files that a run in place must refuse.
  writeFile("t/a.pas", "BEGIN x; { Begin } END\nend.\n");
  writeFile("t/ok.pas", "begin end\n");
  writeFile("t/sub/b.pp", "End\n");
  writeFile("t/notes.txt", "BEGIN\n");
  writeFile("t/.git/c.pas", "BEGIN\n");
  writeFile("t/.d.pas", "BEGIN\n");
  fs::create_symlink("a.pas", box.path("t/link.pas"));
  fs::create_symlink("sub", box.path("t/sublink"));
  writeFile("bad/hard.pas", "BEGIN\n");
  fs::create_hard_link(box.path("bad/hard.pas"), box.path("bad/hard2.inc"));
  writeFile("bad/ro.pas", "BEGIN\n", 0444);
  writeFile("bad/bin.pas", std::string("BEGIN\0\n", 7));
  writeFile("bad/secret.pas", "BEGIN\n", 0000);
  writeFile("bad/ctrlz.pas",
            "BEGIN\x1A"
            "END\n");
  writeFile("bad/-dash.pas", "END\n");
  writeFile("dos.pas", "BEGIN\nEND\r\nbegin\x1A");
  writeFile("locked/a.pas", "END\n");
  writeFile("locked/in/x.pas", "END\n");
  ASSERT_EQ(::chmod(box.path("locked/in").c_str(), 0), 0);
  writeFile("modes/private.pas", "END\n", 0600);
  writeFile("modes/shared.pas", "END\n", 0664);  // a bit that the umask takes away
  writeFile("modes/run.pas", "END\n", 0755);
  ASSERT_EQ(::mkfifo(box.path("bad/fifo.pas").c_str(), 0644), 0);
  const std::string summaryNone = "0 files respelled, 0 unchanged, 1 refused\n";

  struct Case {
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string output;
    std::string errors;  // all of standard error, or with a leading "~" a part of it
    std::map<std::string, std::string> changed;  // the files with new contents afterwards
  };
  const std::vector<Case> cases = {
      // A file, in each mode; then one that needs no change.
      {{"--check", "t/a.pas"},
       "",
       1,
       "t/a.pas\n",
       "1 file would be respelled, 0 unchanged, 0 refused\n",
       {}},
      {{"--diff", "t/a.pas"}, "", 1, kDiffOfA, "~1 file would be respelled", {}},
      {{"--in-place", "t/a.pas"},
       "",
       0,
       "",
       "1 file respelled, 0 unchanged, 0 refused\n",
       {{"t/a.pas", "begin x; { Begin } end\nend.\n"}}},
      {{"t/a.pas"}, "", 0, "begin x; { Begin } end\nend.\n", "~1 file respelled", {}},
      {{"t/a.pas", "t/sub/b.pp", "-q"}, "", 0, "begin x; { Begin } end\nend.\nend\n", "", {}},
      {{"--check", "t/ok.pas"},
       "",
       0,
       "",
       "0 files would be respelled, 1 unchanged, 0 refused\n",
       {}},
      {{"--in-place", "t/ok.pas", "-q"}, "", 0, "", "", {}},  // not touched at all
      // Standard input.
      {{"-"}, "END\n", 0, "end\n", "~1 file respelled", {}},
      {{"--check", "-"}, "END\n", 1, "-\n", "~1 file would be", {}},
      {{"--diff", "-q", "-"},
       "END",
       1,
       "--- a/-\n+++ b/-\n@@ -1,1 +1,1 @@\n-END\n\\ No newline at end of file\n+end\n"
       "\\ No newline at end of file\n",
       "",
       {}},
      {{"--in-place", "-"}, "END\n", 16, "", "~-: standard input cannot be respelled in place", {}},
      // A directory: the shipped dictionary's file names, links and dot entries passed over.
      {{"--check", "t"},
       "",
       1,
       "t/a.pas\nt/sub/b.pp\n",
       "2 files would be respelled, 1 unchanged, 0 refused\n",
       {}},
      {{"--diff", "t/"}, "", 1, kDiffOfA + kDiffOfB, "~2 files would", {}},
      {{"--in-place", "t"},
       "",
       0,
       "",
       "2 files respelled, 1 unchanged, 0 refused\n",
       {{"t/a.pas", "begin x; { Begin } end\nend.\n"}, {"t/sub/b.pp", "end\n"}}},
      {{"t", "-q"}, "", 0, "begin x; { Begin } end\nend.\nbegin end\nend\n", "", {}},
      {{"--check", "--include=*.txt", "--include=*.pp", "t"},
       "",
       1,
       "t/notes.txt\nt/sub/b.pp\n",
       "~2 files would",
       {}},
      {{"--in-place", "--include=*.txt", "t"},
       "",
       0,
       "",
       "~1 file respelled",
       {{"t/notes.txt", "begin\n"}}},
      {{"--check", "t/sublink"}, "", 1, "t/sublink/b.pp\n", "~1 file would", {}},
      // A file named more than once, in other words or through a linked directory, is taken
      // once, where it is named first: taken twice, it was converted twice at once, and the
      // second was refused as changed meanwhile, or its diff given twice.
      {{"--in-place", "t/sub/b.pp", "./t/sub//b.pp", "t/sublink/b.pp", "t"},
       "",
       0,
       "",
       "2 files respelled, 1 unchanged, 0 refused\n",
       {{"t/a.pas", "begin x; { Begin } end\nend.\n"}, {"t/sub/b.pp", "end\n"}}},
      {{"--diff", "-q", "t/sub/b.pp", "t/sublink/b.pp"}, "", 1, kDiffOfB, "", {}},
      // The shipped dictionary named in other words (here relative to the current directory, the
      // program's) is still the shipped one; it used to be taken for one of the user's own.
      {{"-Precase", "--check", "t"}, "", 1, "t/a.pas\nt/sub/b.pp\n", "~2 files would", {}},
      // A dictionary of the user's own brings no file names.
      {{"-Pmy", "--check", "t"}, "", 64, "", "~--include=GLOB", {}},
      {{"-Pmy", "--check", "--include=*.pas", "t"}, "", 1, "t/a.pas\n", "~1 file would", {}},
      // Each file keeps its permission bits.
      {{"--in-place", "modes"},
       "",
       0,
       "",
       "~3 files respelled",
       {{"modes/private.pas", "end\n"}, {"modes/run.pas", "end\n"}, {"modes/shared.pas", "end\n"}}},
      // A symbolic link: followed where nothing is written, refused in place.
      {{"--check", "t/link.pas"}, "", 1, "t/link.pas\n", "~1 file would", {}},
      {{"--in-place", "t/link.pas"},
       "",
       16,
       "",
       "recase: t/link.pas: a symbolic link (name the file it leads to); left as it is\n" +
           summaryNone,
       {}},
      // A file with two names, a read-only file, a binary file, an unreadable file, a FIFO.
      {{"--check", "bad/hard.pas"}, "", 1, "bad/hard.pas\n", "~1 file would", {}},
      {{"--in-place", "bad/hard.pas"},
       "",
       16,
       "",
       "recase: bad/hard.pas: has 2 names (hard links); left as it is\n" + summaryNone,
       {}},
      {{"--check", "bad/ro.pas"}, "", 1, "bad/ro.pas\n", "~1 file would", {}},
      {{"--in-place", "bad/ro.pas"},
       "",
       16,
       "",
       "recase: bad/ro.pas: not writable; left as it is\n" + summaryNone,
       {}},
      {{"--in-place", "bad/bin.pas"},
       "",
       16,
       "",
       "recase: bad/bin.pas: a binary file (it holds a NUL byte); left as it is\n" + summaryNone,
       {}},
      {{"--check", "bad/bin.pas"}, "", 16, "", "~a binary file (it holds a NUL byte)\n", {}},
      {{"bad/bin.pas", "-q"}, "", 0, std::string("begin\0\n", 7), "", {}},
      {{"--in-place", "bad/secret.pas"},
       "",
       16,
       "",
       "recase: cannot read bad/secret.pas: Permission denied\n" + summaryNone,
       {}},
      {{"--check", "bad/secret.pas"}, "", 16, "", "~cannot read bad/secret.pas", {}},
      {{"--in-place", "bad/fifo.pas"}, "", 16, "", "~bad/fifo.pas: not a regular file", {}},
      // A missing file: named, the others still done.
      {{"--in-place", "nope.pas", "t/a.pas"},
       "",
       16,
       "",
       "recase: cannot read nope.pas: No such file or directory\n"
       "1 file respelled, 0 unchanged, 1 refused\n",
       {{"t/a.pas", "begin x; { Begin } end\nend.\n"}}},
      {{"nope.pas"}, "", 16, "", "~cannot read nope.pas", {}},
      // A directory of refusals: each named in path order, the rest done.
      {{"--in-place", "bad"},
       "",
       16,
       "",
       "recase: bad/bin.pas: a binary file (it holds a NUL byte); left as it is\n"
       "recase: bad/fifo.pas: not a regular file; left as it is\n"
       "recase: bad/hard.pas: has 2 names (hard links); left as it is\n"
       "recase: bad/hard2.inc: has 2 names (hard links); left as it is\n"
       "recase: bad/ro.pas: not writable; left as it is\n"
       "recase: cannot read bad/secret.pas: Permission denied\n"
       "2 files respelled, 0 unchanged, 6 refused\n",
       {{"bad/-dash.pas", "end\n"},
        {"bad/ctrlz.pas",
         "begin\x1A"
         "end\n"}}},
      // A directory that cannot be listed is named at its place; the rest is done.
      {{"--in-place", "locked"},
       "",
       16,
       "",
       "recase: cannot list locked/in: Permission denied\n1 file respelled, 0 unchanged, 1 "
       "refused\n",
       {{"locked/a.pas", "end\n"}}},
      // "--" ends the options; "/h" alone is help, any other "/..." a path.
      {{"--check", "--", "bad/-dash.pas"}, "", 1, "bad/-dash.pas\n", "~1 file would", {}},
      {{"/h"}, "", 1, "", "", {}},
      {{"/nope.pas"}, "", 16, "", "~cannot read /nope.pas", {}},
      // DOS text only with -D; a 0x1A before the end refuses the file.
      {{"--in-place", "-D", "dos.pas"},
       "",
       0,
       "",
       "~1 file respelled",
       {{"dos.pas", "begin\nend\r\nbegin\r\n"}}},
      {{"--check", "-D", "bad/ctrlz.pas"},
       "",
       16,
       "",
       "recase: bad/ctrlz.pas: holds a 0x1A before its end, where DOS text ends\n"
       "0 files would be respelled, 0 unchanged, 1 refused\n",
       {}},
      // Usage errors: nothing is done.
      {{"--check"}, "", 64, "", "~needs the paths", {}},
      {{"--check", "--in-place", "t"}, "", 64, "", "~one mode each", {}},
      {{"--in-place", "-Rt/a.pas", "t"}, "", 64, "", "~not on -R or -W", {}},
      {{"--diff", "-Wout.txt", "t"}, "", 64, "", "~not on -R or -W", {}},
      {{"--check", "-M", "t"},
       "",
       64,
       "",
       "recase: --check and -M cannot be given together (see 'recase --help')\n",
       {}},
      {{"-Rt/a.pas", "t/ok.pas"}, "", 64, "", "~-R and paths", {}},
      // An unknown option in a run on paths: the same form, with the LF of that run's lines.
      {{"--chekc", "t"},
       "",
       64,
       "",
       "recase: unknown option '--chekc' (see 'recase --help')\n",
       {}},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& arg : c.args) name += arg + " ";
    const TreeState before = stateOf(box.dir());
    const FullResult result = runAs(c.args, c.input);
    EXPECT_EQ(result.status, c.status) << name << visible(result.errors);
    EXPECT_EQ(result.output, c.output) << name << visible(result.output);
    if (c.errors.starts_with("~")) {
      EXPECT_NE(result.errors.find(c.errors.substr(1)), std::string::npos)
          << name << visible(result.errors);
    } else {
      EXPECT_EQ(result.errors, c.errors) << name << visible(result.errors);
    }
    const TreeState after = stateOf(box.dir());
    for (const auto& [path, entry] : before) {
      if (path.starts_with(".recase") || path.find("/.recase") != std::string::npos)
        ADD_FAILURE() << name << "left " << path;
      const auto now = after.find(path);
      ASSERT_NE(now, after.end()) << name << path << " is gone";
      const auto change = c.changed.find(path);
      if (change == c.changed.end()) {
        EXPECT_EQ(now->second, entry) << name << path << " was changed";
        continue;
      }
      EXPECT_EQ(now->second.content, change->second) << name << path;
      EXPECT_EQ(now->second.mode, entry.mode) << name << path << " kept its mode";
    }
    EXPECT_EQ(after.size(), before.size()) << name << "left new entries";
    // Back to the tree as it was, for the next case.
    for (const auto& [path, content] : c.changed)
      writeFile(path, before.at(path).content, before.at(path).mode & 07777);
  }
  ::chmod(box.path("locked/in").c_str(), 0755);  // so that the sandbox can be removed
}

// Runs `command` with /bin/sh in `dir`; its exit status.
int shell(const std::string& dir, const std::string& command) {
  const std::string line = "cd '" + dir + "' && " + command;
  const int status = std::system(line.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(FileRunsTest, DiffAppliedByPatchAndGitApplyGivesTheInPlaceResult) {
  if (shell("/", "command -v patch >/dev/null && command -v git >/dev/null") != 0)
    GTEST_SKIP() << "patch or git is not installed";
  std::string many;
  for (int i = 1; i <= 30; ++i)
    many += (i == 2 || i == 25 ? "BEGIN line " : "line ") + std::to_string(i) + "\n";
  for (const std::string root : {"A", "B/A", "C/A"}) {
    writeFile(root + "/p/many.pas", many);  // two hunks
    writeFile(root + "/p/nonl.pas", "x := 1;\nEND");
    writeFile(root + "/p/sub/crlf.pas", "BEGIN\r\n{ END }\r\nEND\r\n");
    writeFile(root + "/p/same.pas", "begin end\n");
    writeFile(root + "/p/lf.pp", "BEGIN\nEND\n");  // with -D: its lines get CR LF
    // Names that the tools read only quoted (as git writes them) or ended by a tab.
    for (const std::string name : {"sp ace.pas", "tab\there.pas", "quo\"te\\.pas", "new\nline.pas",
                                   "\xE9t\xE9.pas", "dir x/in.pas"})
      writeFile(root + "/p/" + name, "END\n");
  }
  for (const std::vector<std::string>& textMode :
       std::vector<std::vector<std::string>>{{}, {"-D"}}) {
    std::vector<std::string> args = textMode;
    args.insert(args.end(), {"--diff", "-q", "p"});
    // The diff is made in A, applied in B by patch and in C by git apply.
    args.back() = "A/p";
    const FullResult diff = runAs(args);
    ASSERT_EQ(diff.status, 1) << diff.errors;
    // The names in the diff are A/p/...: applied from B and C, whose A/p are copies.
    writeFileBytes(box.path("B/changes.diff"), diff.output);
    writeFileBytes(box.path("C/changes.diff"), diff.output);
    ASSERT_EQ(shell(box.path("B"), "patch -p1 -s --binary < changes.diff"), 0) << diff.output;
    ASSERT_EQ(shell(box.path("C"), "git apply --whitespace=nowarn changes.diff"), 0) << diff.output;
    std::vector<std::string> inPlace = textMode;
    inPlace.insert(inPlace.end(), {"--in-place", "-q", "A/p"});
    ASSERT_EQ(runAs(inPlace).status, 0);
    const TreeState expected = stateOf(box.path("A/p"));
    for (const std::string root : {"B", "C"}) {
      const TreeState applied = stateOf(box.path(root + "/A/p"));
      ASSERT_EQ(applied.size(), expected.size()) << root;
      for (const auto& [path, entry] : expected)
        EXPECT_EQ(applied.at(path).content, entry.content) << root << " " << path;
    }
  }
  // An absolute path is named without its leading "/", as git names it, so that both tools
  // take the diff from the root ("a//tmp/..." was an invalid path to git apply).
  const std::string absolute = fs::canonical(box.dir()).string() + "/abs/x.pas";
  writeFile("abs/x.pas", "END\n");
  const FullResult diff = runAs({"--diff", "-q", absolute});
  ASSERT_EQ(diff.status, 1) << diff.errors;
  EXPECT_TRUE(diff.output.starts_with("--- a" + absolute + "\n+++ b" + absolute + "\n"))
      << diff.output;
  writeFileBytes(box.path("abs.diff"), diff.output);
  ASSERT_EQ(shell("/", "patch -p1 -s --dry-run < '" + box.path("abs.diff") + "'"), 0);
  ASSERT_EQ(shell("/", "git apply '" + box.path("abs.diff") + "'"), 0) << diff.output;
  EXPECT_EQ(slurp(absolute), "end\n");
}

// A file named "-" that a walk of "." finds is that file, not standard input: it was named "-",
// and read from standard input.
TEST_F(FileRunsTest, AFileNamedDashFoundInTheCurrentDirectoryIsThatFile) {
  writeFile("-", "END\n");
  const FullResult check = runAs({"--check", "--include=-", "."}, "end\n");
  EXPECT_EQ(check.status, 1) << check.errors;
  EXPECT_EQ(check.output, "./-\n");
  const FullResult print = runAs({"-q", "--include=-", "."}, "stdin\n");
  EXPECT_EQ(print.output, "end\n");
  EXPECT_EQ(runAs({"-q", "--in-place", "--include=-", "."}, "stdin\n").status, 0);
  EXPECT_EQ(slurp(box.path("-")), "end\n");
}

// A file whose new text cannot be written (here: past the file size limit, as on a full disk)
// is a failure of its own: it stays as it was, no new file is left beside it, the other files
// are done, and the run counts it refused and ends with 16, never as respelled.
TEST_F(FileRunsTest, AReplaceThatFailsLeavesTheFileAndCountsItRefused) {
  std::string big;
  while (big.size() < 8 * 1024) big += "BEGIN x := 1; END;\n";
  writeFile("t/big.pas", big);
  writeFile("t/small.pas", "END\n");
  writeFile("t/same.pas", "end\n");
  const FullResult run = runAs({"--in-place", "t"}, "", [] {
    ::signal(SIGXFSZ, SIG_IGN);  // as a shell may leave it; else the signal ends the run
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  });
  EXPECT_EQ(run.status, 16);
  EXPECT_EQ(run.errors,
            "recase: cannot replace t/big.pas: File too large; left as it was\n"
            "1 file respelled, 1 unchanged, 1 refused\n");
  EXPECT_EQ(slurp(box.path("t/big.pas")), big);
  EXPECT_EQ(slurp(box.path("t/small.pas")), "end\n");
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(box.path("t")))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"big.pas", "same.pas", "small.pas"}));
}

TEST_F(FileRunsTest, CtrlCInPlaceLeavesEveryFileOldOrNewAndNoTemporaryFile) {
  std::string old;
  while (old.size() < 256 * 1024) old += "BEGIN x := 1; { END } END;\n";
  std::string converted = old;
  for (std::size_t at = 0; (at = converted.find("BEGIN", at)) != std::string::npos; ++at)
    converted.replace(at, 5, "begin");
  for (std::size_t at = 0; (at = converted.find("} END", at)) != std::string::npos; ++at)
    converted.replace(at + 2, 3, "end");
  constexpr int kFiles = 800;
  auto nameOf = [](int i) {
    std::string n = std::to_string(i);
    return "big/d" + std::to_string(i % 8) + "/f" + std::string(4 - n.size(), '0') + n + ".pas";
  };
  // Ctrl-C ends the run with 255; a SIGTERM (from kill, timeout or a CI job cancelled) or a
  // SIGHUP (the terminal closed) ends it by that signal, but just as cleanly: these used to end
  // it at once, leaving the new files of the files under way behind. The run stops once the
  // syncs under way are done, which a busy disk can make slow.
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    const std::string name = std::string(strsignal(signalNumber)) + ": ";
    for (int i = 0; i < kFiles; ++i) writeFile(nameOf(i), old);
    // The run must not inherit an ignored signal, as a shell's background job would.
    struct sigaction plain {
    }, saved{};
    plain.sa_handler = SIG_DFL;
    ASSERT_EQ(::sigaction(signalNumber, &plain, &saved), 0);
    StartedRun run(box, {"--in-place", "-q", "big"});
    ::sigaction(signalNumber, &saved, nullptr);
    // Once the first file is converted the run is under way (its batch synced to the disk,
    // which a busy disk can make slow).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (slurp(box.path(nameOf(0))) != converted && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    run.sendSignal(signalNumber);
    const RunResult result = run.wait(std::chrono::seconds(60));
    int oldCount = 0, newCount = 0;
    for (int i = 0; i < kFiles; ++i) {
      const std::string bytes = slurp(box.path(nameOf(i)));
      if (bytes == old) {
        ++oldCount;
      } else if (bytes == converted) {
        ++newCount;
      } else {
        ADD_FAILURE() << name << nameOf(i) << " is neither old nor new: " << bytes.size()
                      << " bytes";
      }
    }
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(box.path("big")))
      EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << name << entry.path();
    if (signalNumber == SIGINT) {
      EXPECT_EQ(result.status, 255) << newCount << " new, " << oldCount << " old";
    } else {
      EXPECT_EQ(result.signal, signalNumber) << result.status;
    }
    EXPECT_GT(newCount, 0) << name;
    EXPECT_GT(oldCount, 0) << name << "the run ended before the signal";
  }
}

TEST_F(FileRunsTest, PreCommitHookFixesAFileThenPasses) {
  if (shell("/", "command -v pre-commit >/dev/null && command -v git >/dev/null") != 0)
    GTEST_SKIP() << "pre-commit or git is not installed";
  // The shipped hooks in a repository of their own, tried on a scratch repository, with this
  // program first on the PATH.
  writeFile("hooks/.pre-commit-hooks.yaml",
            readFileBytes(std::string(RECASE_SOURCE_DIR) + "/.pre-commit-hooks.yaml"));
  writeFile("work/x.pas", "BEGIN x END\n");
  const std::string env = "HOME='" + box.dir() + "' PRE_COMMIT_HOME='" + box.path("cache") +
                          "' PATH='" + box.dir() + "':\"$PATH\" ";
  const std::string git = "git -c user.email=t@example.com -c user.name=t ";
  ASSERT_EQ(
      shell(box.path("hooks"), git + "init -q && " + git + "add . && " + git + "commit -qm hooks"),
      0);
  ASSERT_EQ(shell(box.path("work"), git + "init -q && " + git + "add x.pas"), 0);
  const std::string tryHook = env + "pre-commit try-repo ../hooks ";
  EXPECT_EQ(shell(box.path("work"), tryHook + "recase-check --files x.pas >/dev/null"), 1);
  EXPECT_EQ(box.read("work/x.pas"), "BEGIN x END\n");
  EXPECT_EQ(shell(box.path("work"), tryHook + "recase --files x.pas >/dev/null"), 1);
  EXPECT_EQ(box.read("work/x.pas"), "begin x end\n");
  EXPECT_EQ(shell(box.path("work"), tryHook + "recase --files x.pas >/dev/null"), 0);
  EXPECT_EQ(shell(box.path("work"), tryHook + "recase-check --files x.pas >/dev/null"), 0);
  // A file named like an option is a file: the hooks end the options before the names; the
  // hooks take a Pascal name in any letter case, as the program does.
  writeFile("work/-Dos.pas", "BEGIN\nEND\n");
  writeFile("work/Unit1.Pas", "BEGIN\n");
  ASSERT_EQ(shell(box.path("work"), git + "add -- -Dos.pas Unit1.Pas"), 0);
  EXPECT_EQ(shell(box.path("work"), tryHook + "recase-check --all-files >/dev/null"), 1);
  EXPECT_EQ(shell(box.path("work"), tryHook + "recase --all-files >/dev/null"), 1);
  EXPECT_EQ(box.read("work/-Dos.pas"), "begin\nend\n");
  EXPECT_EQ(box.read("work/Unit1.Pas"), "begin\n");
  EXPECT_EQ(box.read("work/x.pas"), "begin x end\n");
}

}  // namespace
}  // namespace recase::e2e
