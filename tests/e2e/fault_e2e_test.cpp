// Faults through the built program: full disks, missing and wrong places, broken compiled
// dictionaries, hostile lists, Ctrl-C in the middle of a run and inputs of several gigabytes.
// Every case checks the exit status and that the program's folder is left exactly as it was,
// but for the output that the run names (an output that exists stays untouched when the
// failure comes before the output is opened).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/fault_support.h"
#include "tests/e2e/run_program.h"

namespace recase::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The bound on the peak memory of a long conversion, in KB. ThreadSanitizer's shadow memory
// grows with every thread's buffers.
#if defined(__SANITIZE_THREAD__)
constexpr long kPeakBoundKb = 128 * 1024;
#else
constexpr long kPeakBoundKb = kSanitized ? 64 * 1024 : 16 * 1024;
#endif

// How much the peak may still grow after the first quarter of a long conversion, in KB. The
// program allocates nothing once its threads run; under AddressSanitizer the sanitizer's own
// memory still grows by about 1.2 MB, whatever the size (64 MB to 1 GB).
constexpr long kLateGrowthKb = kSanitized ? 2048 : 1024;

// Everything under `dir`: a file by its bytes, a folder as "dir", a link by its target.
using Listing = std::map<std::string, std::string>;

// The bytes of a file, read in large blocks (the program's own copy is a few megabytes).
std::string fileBytes(const std::string& path) {
  std::string bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "(unreadable)";
  char block[1 << 16];
  for (ssize_t n; (n = ::read(fd, block, sizeof block)) > 0;)
    bytes.append(block, static_cast<std::size_t>(n));
  ::close(fd);
  return bytes;
}

Listing listFolder(const std::string& dir) {
  Listing listing;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(entry.path(), dir).string();
    if (entry.is_symlink()) {
      listing[name] = "link " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      listing[name] = "dir";
    } else {
      listing[name] = "file " + fileBytes(entry.path().string());
    }
  }
  return listing;
}

// The names whose entries differ between the two listings, but for `except`.
std::string changedEntries(const Listing& before, const Listing& after,
                           const std::string& except = "") {
  std::string changed;
  for (const auto& [name, what] : before)
    if (name != except && (!after.contains(name) || after.at(name) != what))
      changed += " changed or removed: '" + name + "'";
  for (const auto& [name, what] : after)
    if (name != except && !before.contains(name)) changed += " created: '" + name + "'";
  return changed;
}

// A temporary file outside every sandbox, removed when the object goes.
struct ScratchFile {
  std::string path;
  ScratchFile() {
    path = (fs::temp_directory_path() / "recase-fault-XXXXXX").string();
    const int fd = ::mkstemp(path.data());
    if (fd >= 0) ::close(fd);
  }
  ~ScratchFile() { ::unlink(path.c_str()); }
};

// The report and the line after it that says what failed.
bool isFatalReport(const std::string& output, int code) {
  char expected[96];
  std::snprintf(expected, sizeof expected,
                "Runtime error %03d at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\nrecase: [^\r\n]+\r\n", code);
  return std::regex_match(output, std::regex(expected));
}

// A compiled dictionary file in the program's layout, CR LF after every line; the counts are
// written as given, so a test can put anything there.
struct CompiledFile {
  std::string pairCount;
  std::vector<std::string> markers;          // start and end marker lines, in turn
  std::map<char, std::array<int, 4>> index;  // slot letter: keyword first and count, then ident
  std::string keywordCount;
  std::vector<std::string> keywords;
  std::string identCount;
  std::vector<std::string> idents;

  std::string text() const {
    std::string t = "File for recase        recase  test\r\nNever edit this file!\r\n";
    t += pairCount + "\r\n";
    for (const std::string& m : markers) t += m + "\r\n";
    for (const char letter : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ_")) {
      t += letter;
      const std::array<int, 4> fields =
          index.contains(letter) ? index.at(letter) : std::array<int, 4>{0, 0, 0, 0};
      for (const int value : fields) {
        const std::string digits = std::to_string(value);
        t += std::string(8 - digits.size(), ' ') + digits;
      }
      t += "\r\n";
    }
    t += keywordCount + "\r\n";
    for (const std::string& k : keywords) t += k + "\r\n";
    t += identCount + "\r\n";
    for (const std::string& i : idents) t += i + "\r\n";
    return t;
  }
};

// Pairs «{» «}», «'» «'» and «//» to the end of the line; keywords «begin» and «end»; the
// identifier «WriteLn».
CompiledFile pascalDictionary() {
  CompiledFile f;
  f.pairCount = "3";
  f.markers = {"{", "}", "'", "'", "//", ""};
  f.index = {{'B', {1, 1, 0, 0}}, {'E', {2, 1, 0, 0}}, {'W', {0, 0, 1, 1}}};
  f.keywordCount = "2";
  f.keywords = {"begin", "end"};
  f.identCount = "1";
  f.idents = {"WriteLn"};
  return f;
}

constexpr const char* kInput = "BEGIN writeln('end'); { END } End\r\n";
constexpr const char* kConverted = "begin WriteLn('end'); { END } end\r\n";
constexpr const char* kOldOutput = "the output of an earlier run\r\n";

// A sandbox holding the Pascal dictionary as recase.$$$, in.pas and an earlier out.pas.
struct ConversionBox {
  Sandbox box;
  ConversionBox() {
    box.write("recase.$$$", pascalDictionary().text());
    box.write("in.pas", kInput);
    box.write("out.pas", kOldOutput);
  }
};

// The end of a program started with startProgram.
// The peak memory of a running process since it started its program, in KB; -1 once it has
// ended. (The rusage of a forked child also counts the pages it shared with the test before
// exec, so it cannot tell the program's own peak.)
long peakMemoryKb(pid_t pid) {
  const std::string status = fileBytes("/proc/" + std::to_string(pid) + "/status");
  const std::size_t at = status.find("VmHWM:");
  return at == std::string::npos ? -1 : std::strtol(status.c_str() + at + 6, nullptr, 10);
}

// Starts `words` (the program and its arguments) in the folder of `box` with the given standard
// input and output, without a shell; `env` adds NAME=value settings to its environment, and
// standard error stays the test's own unless `errFd` is given.
pid_t startWords(const Sandbox& box, std::vector<std::string> words, int inFd, int outFd,
                 std::vector<std::string> env = {}, int errFd = -1) {
  const std::vector<std::string> args(words.begin() + 1, words.end());
  return launch(
      box, args, inFd, outFd, errFd >= 0 ? errFd : STDERR_FILENO,
      [&env] {
        for (std::string& setting : env) ::putenv(setting.data());
      },
      words[0]);
}

pid_t startProgram(const Sandbox& box, const std::vector<std::string>& args, int inFd, int outFd,
                   int errFd = -1) {
  std::vector<std::string> words = {box.binary()};
  words.insert(words.end(), args.begin(), args.end());
  return startWords(box, words, inFd, outFd, {}, errFd);
}

// A run with standard input from `inputPath` and standard output to `outputPath` (both outside
// the program's folder, or a device), and standard error to `errorPath` when one is given.
Ended runWithFiles(const Sandbox& box, const std::vector<std::string>& args,
                   const std::string& inputPath, const std::string& outputPath,
                   const std::string& errorPath = "") {
  const int in = ::open(inputPath.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = ::open(outputPath.c_str(), O_WRONLY | O_CLOEXEC);
  const int err = errorPath.empty() ? -1 : ::open(errorPath.c_str(), O_WRONLY | O_CLOEXEC);
  if (in < 0 || out < 0 || (!errorPath.empty() && err < 0)) {
    ADD_FAILURE() << "cannot open " << inputPath << ", " << outputPath << " or " << errorPath;
    return {};
  }
  const pid_t pid = startProgram(box, args, in, out, err);
  ::close(in);
  ::close(out);
  if (err >= 0) ::close(err);
  return waitFor(pid);
}

// Output that cannot be written or cannot be created: the report, its code, and nothing in
// the folder changed but the named output.
TEST(FaultTest, OutputThatCannotBeWritten) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string outputName;  // the entry the run may change
    bool beforeOpening;      // the failure comes before the output is opened
  };
  const std::vector<Case> cases = {
      {{"-Rin.pas", "-W/dev/full"}, 101, "", false},           // disk full
      {{"-Rin.pas", "-Wnowhere/out.pas"}, 3, "", false},       // no such directory
      {{"-Rin.pas", "-Win.pas/out.pas"}, 3, "", false},        // a file on the way
      {{"-Rin.pas", "-Wsub"}, 5, "sub", false},                // a directory
      {{"-Rin.pas", "-Wlocked/out.pas"}, 5, "locked", false},  // no permission (not as root)
      {{"-Rsub", "-Wout.pas"}, 13, "", true},                  // an input that is a directory
      {{"-Rin.pas", "-Wout.pas", "-Psub/x"}, 2, "", true},     // no compiled dictionary
      {{"-Rin.pas", "-Wout.pas", "-Pdictdir"}, 5, "", true},   // one that is a directory
  };
  for (const Case& c : cases) {
    ConversionBox cb;
    const Sandbox& box = cb.box;
    fs::create_directory(box.path("sub"));
    fs::create_directory(box.path("dictdir.$$$"));
    fs::create_directory(box.path("locked"));
    fs::permissions(box.path("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    const bool root = ::geteuid() == 0;
    if (root && c.outputName == "locked") continue;  // root may write anywhere
    const Listing before = listFolder(box.dir());
    const RunResult result = box.run(c.args);
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    EXPECT_EQ(result.status, c.status) << shown;
    if (c.status == 13) {
      EXPECT_EQ(result.errors, "sub is not exsisted!\r\n") << shown;
    } else {
      EXPECT_TRUE(isFatalReport(result.errors, c.status)) << shown << visible(result.errors);
    }
    EXPECT_EQ(result.output, "") << shown;
    EXPECT_EQ(changedEntries(before, listFolder(box.dir()), c.outputName), "") << shown;
    if (c.beforeOpening) {
      EXPECT_EQ(box.read("out.pas"), kOldOutput) << shown;
    }
    fs::permissions(box.path("locked"), fs::perms::owner_all);
  }
}

// Standard output on a full disk, and standard input that is a directory.
TEST(FaultTest, StandardStreamsThatFail) {
  ConversionBox cb;
  const Sandbox& box = cb.box;
  fs::create_directory(box.path("sub"));
  box.write("recase.KEY", "begin\r\n");  // a list for the make run
  const Listing before = listFolder(box.dir());
  // The report goes to standard error, not after the output that could not be written.
  const ScratchFile fullReport;
  EXPECT_EQ(
      runWithFiles(box, {"-Rin.pas"}, box.path("in.pas"), "/dev/full", fullReport.path).status,
      101);
  EXPECT_TRUE(isFatalReport(readFileBytes(fullReport.path), 101))
      << visible(readFileBytes(fullReport.path));
  EXPECT_EQ(runWithFiles(box, {"-Rin.pas", "-M"}, box.path("in.pas"), "/dev/full").status, 2)
      << "the make run writes nothing to standard output";
  EXPECT_EQ(changedEntries(before, listFolder(box.dir()), "recase.$$$"), "");
  box.write("recase.$$$", pascalDictionary().text());

  // Standard input that is a directory fails at its first read, after the output was opened.
  const ScratchFile out, err;
  const Ended fromDirectory = runWithFiles(box, {"-Wout.pas"}, box.path("sub"), out.path, err.path);
  const std::string report = readFileBytes(err.path);
  EXPECT_EQ(readFileBytes(out.path), "");
  EXPECT_EQ(changedEntries(before, listFolder(box.dir()), "out.pas"), "");
  EXPECT_EQ(fromDirectory.status, 5);
  EXPECT_TRUE(isFatalReport(report, 5)) << visible(report);
}

// The make run onto a full disk: its compiled file is a link to /dev/full.
TEST(FaultTest, MakeRunOntoAFullDisk) {
  Sandbox box;
  box.write("recase.KEY", "begin\r\nend\r\n");
  box.write("recase.CMT", "{ }\r\n");
  fs::create_symlink("/dev/full", box.path("recase.$$$"));
  const Listing before = listFolder(box.dir());
  const RunResult result = box.run({"-M"});
  EXPECT_EQ(result.status, 101);
  EXPECT_TRUE(isFatalReport(result.errors, 101)) << visible(result.errors);
  EXPECT_EQ(changedEntries(before, listFolder(box.dir())), "");
}

// Compiled dictionaries that are broken: refused (15) or failed (106) before the output is
// opened, so the earlier output stays; or taken as far as they go (0).
TEST(FaultTest, BrokenCompiledDictionaries) {
  struct Case {
    std::string name;
    std::string compiled;
    int status;
    std::string output;  // out.pas afterwards
  };
  std::vector<Case> cases;
  const std::string whole = pascalDictionary().text();
  {
    CompiledFile f = pascalDictionary();
    f.pairCount = "11";
    f.markers.clear();
    for (int i = 0; i < 11; ++i) f.markers.insert(f.markers.end(), {"{", "}"});
    cases.push_back({"eleven pairs", f.text(), 15, kOldOutput});
  }
  for (const char* bad :
       {"x1", "1x", "$", "+", "-", "$G", "2147483648", "$100000000", "1.0", "0x10"}) {
    CompiledFile f = pascalDictionary();
    f.keywordCount = bad;
    cases.push_back({"keyword count "s + bad, f.text(), 106, kOldOutput});
  }
  {
    CompiledFile f = pascalDictionary();
    f.pairCount = "three";
    cases.push_back({"pair count three", f.text(), 106, kOldOutput});
  }
  {
    CompiledFile f = pascalDictionary();
    f.index['E'] = {2, 2, 0, 0};  // entries 2 and 3 of 2
    cases.push_back({"run past the table", f.text(), 15, kOldOutput});
    f.index['E'] = {0, 1, 0, 0};  // entry 0
    cases.push_back({"run at entry 0", f.text(), 15, kOldOutput});
    f.index['E'] = {2, 1, 0, 0};
    f.index['Z'] = {0, 0, 65535, 65535};
    cases.push_back({"run far outside", f.text(), 15, kOldOutput});
    f.index['Z'] = {0, 0, 1, 1};
    f.identCount = "0";
    f.idents.clear();
    cases.push_back({"run into an empty table", f.text(), 15, kOldOutput});
  }
  {
    // A count of 65535 (written as -1) over two lines: the file ends 65533 lines early.
    CompiledFile f = pascalDictionary();
    f.keywordCount = "-1";
    f.identCount = "";
    f.idents.clear();
    f.index['W'] = {0, 0, 0, 0};
    cases.push_back({"65535 keywords in two lines", f.text(), 15, kOldOutput});
    f.keywordCount = "65535";
    f.keywords.resize(65535);  // empty spellings
    f.identCount = "0";
    cases.push_back({"65535 written out", f.text(), 0, "begin writeln('end'); { END } end\r\n"});
  }
  // Files that are not whole are refused; read as far as they went, they were taken with 0 (a
  // make run stopped by Ctrl-C or a full disk left such files).
  cases.push_back({"empty", "", 15, kOldOutput});
  cases.push_back({"5000 NUL bytes", std::string(5000, '\0'), 15, kOldOutput});
  cases.push_back({"100 KB without line ends", std::string(100 * 1024, 'x'), 15, kOldOutput});
  const std::size_t afterHeader = whole.find("3\r\n");
  cases.push_back({"header only", whole.substr(0, afterHeader), 15, kOldOutput});
  const std::size_t inIndex = whole.find("F       0");
  cases.push_back({"ends in the index lines", whole.substr(0, inIndex), 15, kOldOutput});
  {
    CompiledFile f = pascalDictionary();
    f.index['W'] = {0, 0, 0, 0};
    f.identCount = "0";
    f.idents.clear();
    const std::string text = f.text();
    cases.push_back(
        {"ends in a spelling", text.substr(0, text.find("end\r\n0\r\n") + 2), 15, kOldOutput});
  }
  cases.push_back(
      {"ends before the last spelling", whole.substr(0, whole.find("WriteLn")), 15, kOldOutput});
  cases.push_back(
      {"the last line ends with CR alone", whole.substr(0, whole.size() - 1), 0, kConverted});
  cases.push_back({"a Ctrl-Z in the index lines",
                   whole.substr(0, inIndex) + "\x1A" + whole.substr(inIndex), 15, kOldOutput});

  for (const Case& c : cases) {
    ConversionBox cb;
    const Sandbox& box = cb.box;
    box.write("recase.$$$", c.compiled);
    const Listing before = listFolder(box.dir());
    const RunResult result = box.run({"-Rin.pas", "-Wout.pas"});
    EXPECT_EQ(result.status, c.status) << c.name;
    if (c.status == 106) {
      EXPECT_TRUE(isFatalReport(result.errors, 106)) << c.name << ": " << visible(result.errors);
    } else if (c.status == 15) {
      EXPECT_TRUE(result.errors.starts_with(box.path("recase.$$$") + ": ") &&
                  result.errors.find("\r\n") == result.errors.size() - 2)
          << c.name << ": " << visible(result.errors);
    } else {
      EXPECT_EQ(result.errors, "") << c.name;
    }
    EXPECT_EQ(result.output, "") << c.name;
    EXPECT_EQ(box.read("out.pas"), c.output) << c.name;
    EXPECT_EQ(changedEntries(before, listFolder(box.dir()), "out.pas"), "") << c.name;
  }
}

// Lists with NUL bytes, Ctrl-Z and lines of 100 KB: the make run keeps what the list rules
// say, and the conversion run uses it.
TEST(FaultTest, HostileDictionaryLists) {
  Sandbox box;
  const std::string longIdent(100 * 1024, 'x');
  box.write("recase.KEY", "beg\0in\r\nend\r\n"s + longIdent + "\r\nBegin\r\n\0\r\n"s +
                              std::string(100 * 1024, '\0') + "\r\nvar\x1Aprogram\r\n");
  box.write("recase.ID", "Write\0Ln\r\n"s + std::string(100 * 1024, 'Y') + "z\r\n");
  box.write("recase.CMT", "{ "s + std::string(100 * 1024, '}') + "\r\n\0 \0\r\n"s);
  const Listing lists = listFolder(box.dir());
  ASSERT_EQ(box.run({"-M"}).status, 2);
  EXPECT_EQ(changedEntries(lists, listFolder(box.dir()), "recase.$$$"), "");

  // Lines of more than 32 identifier bytes are skipped, not cut: the 32-byte tokens stay.
  const std::string x32(32, 'X'), y32(32, 'y');
  box.write("in.pas", "BEGIN END BEG VAR PROGRAM { END "s + std::string(32, '}') + " END " +
                          std::string(32, 'X') + " " + std::string(32, 'y') + " writeln " +
                          "\0 END\r\n"s);
  const Listing before = listFolder(box.dir());
  const RunResult result = box.run({"-Rin.pas", "-Wout.pas"});
  EXPECT_EQ(result.status, 0) << visible(result.output);
  EXPECT_EQ(visible(box.read("out.pas")),
            visible("Begin end BEG var PROGRAM { END "s + std::string(32, '}') + " end " + x32 +
                    " " + y32 + " writeln \0 END\r\n"s));
  // «var» ends at the Ctrl-Z, which ends the list; the NUL byte opens the pair «\0» «\0».
  EXPECT_EQ(changedEntries(before, listFolder(box.dir()), "out.pas"), "");
}

// Ctrl-C while a long conversion waits for more input: status 255, no message, and the output
// holds only whole blocks of converted lines, none of the report.
TEST(FaultTest, InterruptInTheMiddleOfAConversion) {
  ConversionBox cb;
  const Sandbox& box = cb.box;
  const Listing before = listFolder(box.dir());
  int input[2];
  ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
  const ScratchFile stdoutFile;
  const int out = ::open(stdoutFile.path.c_str(), O_WRONLY | O_CLOEXEC);
  const pid_t pid = startProgram(box, {"-Wout.pas"}, input[0], out);
  ::close(input[0]);
  ::close(out);

  std::string lines;
  while (lines.size() < 1024 * 1024) lines += kInput;
  std::size_t written = 0;
  while (written < lines.size()) {
    const ssize_t n = ::write(input[1], lines.data() + written, lines.size() - written);
    ASSERT_GT(n, 0);
    written += static_cast<std::size_t>(n);
  }
  // The program has converted and written what it read, and now waits for more input.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (fs::file_size(box.path("out.pas")) < lines.size() &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ::kill(pid, SIGINT);
  const Ended ended = waitFor(pid);
  ::close(input[1]);
  EXPECT_EQ(ended.status, 255);
  EXPECT_EQ(ended.signal, 0);
  EXPECT_EQ(readFileBytes(stdoutFile.path), "");

  const std::string output = box.read("out.pas");
  EXPECT_EQ(output.size(), lines.size()) << "all that was read is written before waiting";
  std::string expected;
  while (expected.size() < output.size()) expected += kConverted;
  EXPECT_TRUE(output == expected.substr(0, output.size())) << "not a prefix of the conversion";
  EXPECT_EQ(changedEntries(before, listFolder(box.dir()), "out.pas"), "");
}

// An input of gigabytes through a pipe, converted to a pipe, in memory that does not grow with
// it. RECASE_PIPE_TEST_MB sets the size: by default 512, 64 under the sanitizers; CI runs it
// with 2048.
TEST(FaultTest, GigabytesThroughAPipeInBoundedMemory) {
  const char* setting = std::getenv("RECASE_PIPE_TEST_MB");
  const std::uint64_t megabytes =
      setting ? std::strtoull(setting, nullptr, 10) : (kSanitized ? 64 : 512);
  ConversionBox cb;
  const Sandbox& box = cb.box;
  std::string block, expectedBlock;
  while (block.size() < 64 * 1024) {
    for (int i = 0; i < 9; ++i) {
      block += "  total := total + count * 2;   writeln(total, count);\r\n";
      expectedBlock += "  total := total + count * 2;   WriteLn(total, count);\r\n";
    }
    block += kInput;
    expectedBlock += kConverted;
  }
  const std::uint64_t total = megabytes * 1024 * 1024 / block.size() * block.size();

  int input[2], output[2];
  ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
  const pid_t pid = startProgram(box, {}, input[0], output[1]);
  ::close(input[0]);
  ::close(output[1]);
  ::signal(SIGPIPE, SIG_IGN);  // a program that ends early must not end the test
  std::thread feeder([&] {
    for (std::uint64_t sent = 0; sent < total; sent += block.size()) {
      std::size_t done = 0;
      while (done < block.size()) {
        const ssize_t n = ::write(input[1], block.data() + done, block.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
    }
    ::close(input[1]);
  });
  const std::string twice = expectedBlock + expectedBlock;
  std::vector<char> buffer(1024 * 1024);
  std::uint64_t received = 0;
  bool same = true;
  long quarterPeakKb = -1, latePeakKb = -1;  // after a quarter of the output, and near its end
  for (ssize_t n; (n = ::read(output[0], buffer.data(), buffer.size())) > 0;) {
    if (const long kb = peakMemoryKb(pid); kb >= 0) {
      if (received < total / 4) quarterPeakKb = kb;
      latePeakKb = kb;
    }
    const std::size_t at = received % expectedBlock.size();
    const auto size = static_cast<std::size_t>(n);
    for (std::size_t done = 0; done < size && same;) {  // compare at most a block at a time
      const std::size_t part = std::min(size - done, expectedBlock.size());
      const std::size_t from = (at + done) % expectedBlock.size();
      same = twice.compare(from, part, buffer.data() + done, part) == 0;
      done += part;
    }
    received += size;
  }
  ::close(output[0]);
  feeder.join();
  const Ended ended = waitFor(pid);
  EXPECT_EQ(ended.status, 0);
  EXPECT_EQ(received, total);
  EXPECT_TRUE(same) << "the output differs from the converted lines";
  // The peak is reached within the first quarter and stays, whatever the size; the limit leaves
  // room for the sanitizers' own memory.
  EXPECT_GT(quarterPeakKb, 0);
  EXPECT_LE(latePeakKb, quarterPeakKb + kLateGrowthKb) << "peak memory grows with the input";
  EXPECT_LT(latePeakKb, kPeakBoundKb) << "peak memory in KB";
  std::printf("[ pipe     ] %llu MB converted, peak memory %ld KB\n",
              static_cast<unsigned long long>(megabytes), latePeakKb);
}

// A folder whose every file is hostile: shell text, path-like markers and spellings, options
// that must be ignored. Returns the names that the settings end up naming; `mark(i)` gives the
// names that nothing may ever create.
struct HostileFolder {
  std::string mark;
  std::string outputName;
  std::string mark_(int i) const { return mark + "_" + std::to_string(i); }

  explicit HostileFolder(const Sandbox& box)
      : mark("recase_pwned" + std::to_string(::getpid())),
        outputName("out $(touch " + mark_(1) + ").pas") {
    box.write("recase.CFG",
              " -W../" + mark_(2) +
                  "\r\n"  // a leading space: ignored
                  "-X../" +
                  mark_(3) +
                  "\n"  // no such option
                  "`touch " +
                  mark_(4) +
                  "`\r"  // shell text is no option
                  "; touch " +
                  mark_(5) + " | touch " + mark_(6) +
                  " && rm -rf ..\r\n"
                  "-R\r\n-P\r\n-W\r\n" +  // no value: nothing changes
                  "-X" +
                  std::string(253, '-') +  // one dash, the longest line: ignored
                  "\r\n"
                  "-Rin.pas\r\n-W" +
                  outputName + "\r\n-Pdict\r\n");
    CompiledFile dict;
    dict.pairCount = "3";
    dict.markers = {"../", "/", "$(", ")", "`", "`"};
    dict.keywordCount = "3";
    dict.keywords = {"etc", "passwd", mark_(7)};
    dict.index = {{'E', {1, 1, 0, 0}},
                  {'P', {2, 1, 0, 0}},
                  {'R', {3, 1, 0, 0}},
                  {'H', {0, 0, 1, 1}},
                  {'T', {0, 0, 2, 1}}};
    dict.identCount = "2";
    dict.idents = {"Home", "tmp"};
    std::string text = dict.text();
    text.replace(text.find("recase        recase"), 20,
                 "../../" + mark_(8) + "        $(touch " + mark_(9) + ")");
    box.write("dict.$$$", text);
    std::string input;
    for (int i = 0; i < 100; ++i)
      input += "../../" + mark_(10) + " $(touch " + mark_(11) + ") `touch " + mark_(12) +
               "` /etc/passwd ${HOME} %s%n%x \\..\\..\\" + mark_(13) + " > " + mark_(14) + " -W" +
               mark_(15) + " ETC Passwd TMP\r\n";
    box.write("in.pas", input);
  }

  // Places where a name of the input, taken as a path from the program's folder, would land.
  std::vector<std::string> strayPlaces(const Sandbox& box) const {
    std::vector<std::string> places;
    const fs::path dir(box.dir());
    for (int i = 1; i <= 15; ++i)
      for (const fs::path& base : {dir, dir.parent_path(), dir.parent_path().parent_path(),
                                   fs::current_path(), fs::path("/")})
        places.push_back((base / mark_(i)).string());
    return places;
  }
};

// No file that the program reads makes it create anything but the output its settings name,
// or change any other file; shell text in an option is a name, never a command.
TEST(PathSafetyTest, HostileContentsTouchOnlyTheNamedFiles) {
  Sandbox box;
  const HostileFolder hostile(box);
  const Listing before = listFolder(box.dir());
  const RunResult result = box.run({});
  EXPECT_EQ(result.status, 0) << visible(result.output);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(changedEntries(before, listFolder(box.dir()), hostile.outputName), "");
  ASSERT_TRUE(box.exists(hostile.outputName));
  const std::string output = box.read(hostile.outputName);
  EXPECT_EQ(output.size(), box.read("in.pas").size());
  EXPECT_NE(output.find("etc passwd tmp\r\n"), std::string::npos) << "a line of the output";
  for (const std::string& place : hostile.strayPlaces(box))
    EXPECT_FALSE(fs::exists(fs::symlink_status(place))) << place << " was created";
}

// The same run traced: every path the program asks the system about is one of its own files or
// one its settings name (or the loader's and the runtime's own), and it starts no program.
TEST(PathSafetyTest, TracedRunNamesOnlyItsOwnPaths) {
  const char* strace = "/usr/bin/strace";
  if (::access(strace, X_OK) != 0) GTEST_SKIP() << "no strace to trace the run with";
  Sandbox box;
  const HostileFolder hostile(box);
  const ScratchFile log, out;
  const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int outFd = ::open(out.path.c_str(), O_WRONLY | O_CLOEXEC);
  // The leak checker cannot work under a tracer; the run is only traced here.
  const pid_t pid = startWords(
      box, {strace, "-f", "-qq", "-e", "trace=%file,%process", "-o", log.path, box.binary()}, in,
      outFd, {"ASAN_OPTIONS=detect_leaks=0"});
  ::close(in);
  ::close(outFd);
  const Ended ended = waitFor(pid);
  const std::string trace = readFileBytes(log.path);
  if (ended.status != 0 && trace.find("execve(") == std::string::npos)
    GTEST_SKIP() << "strace cannot trace here: " << readFileBytes(out.path);
  EXPECT_EQ(ended.status, 0);

  std::vector<std::string> ownPaths = {box.binary(), "/proc/self/exe", box.path("recase.CFG"),
                                       "dict.$$$",   "in.pas",         hostile.outputName};
  // The project file is sought in the folder and each one above it, up to a repository's root.
  for (fs::path dir = fs::canonical(box.dir());; dir = dir.parent_path()) {
    ownPaths.push_back((dir / ".recase").string());
    ownPaths.push_back((dir / ".git").string());
    if (dir == dir.parent_path()) break;
  }
  const std::vector<std::string> systemPrefixes = {"/etc/ld.so.", "/lib/", "/lib64/", "/usr/lib/",
                                                   "/proc/self/", "/sys/", "/dev/"};
  const std::regex pathCall(R"(^\d+ +(\w+)\((?:AT_FDCWD, |\d+, )?"((?:[^"\\]|\\.)*)\")");
  int execs = 0;
  std::size_t start = 0;
  while (start < trace.size()) {
    const std::size_t stop = trace.find('\n', start);
    const std::string line = trace.substr(start, stop - start);
    start = stop == std::string::npos ? trace.size() : stop + 1;
    std::smatch match;
    if (line.find(" execve(") != std::string::npos) ++execs;
    // Threads are clones that share the process; anything else would start a process.
    const bool thread = line.find("CLONE_THREAD") != std::string::npos;
    for (const char* call : {" clone(", " clone3(", " fork(", " vfork("})
      EXPECT_TRUE(thread || line.find(call) == std::string::npos) << "started a process: " << line;
    if (!std::regex_search(line, match, pathCall)) continue;
    const std::string path = match[2];
    if (path.empty()) continue;          // an open file, not a name
    if (match[1] == "getcwd") continue;  // the name of the folder it runs in, not one it opens
    bool allowed = std::find(ownPaths.begin(), ownPaths.end(), path) != ownPaths.end();
    for (const std::string& prefix : systemPrefixes) allowed = allowed || path.starts_with(prefix);
    EXPECT_TRUE(allowed) << "touched a path its settings do not name: " << line;
  }
  EXPECT_EQ(execs, 1) << "the program ran another program";
  EXPECT_NE(trace.find(hostile.outputName), std::string::npos) << "the output was opened";
  for (const std::string& place : hostile.strayPlaces(box))
    EXPECT_FALSE(fs::exists(fs::symlink_status(place))) << place << " was created";
}

// A name with a NUL byte (a configuration line can hold one) names no file: the system would
// take only the bytes before the NUL, which name another file, and that one must stay as it is.
TEST(PathSafetyTest, ANameWithANulByteNamesNoFile) {
  struct Case {
    std::string config;
    int status;
    std::string output;  // on standard error, when not the fatal report
  };
  const std::vector<Case> cases = {
      {"-Rin.pas\r\n-Wout.pas\0.new\r\n"s, 3, ""},
      {"-Rin.pas\0.old\r\n-Wout.pas\r\n"s, 13, "in.pas\0.old is not exsisted!\r\n"s},
      {"-Rin.pas\r\n-Wout.pas\r\n-Pdict\0x\r\n"s, 2, ""},
      {"-M\r\n-Pdict\0x\r\n"s, 15,  // none of the lists is there
       "dict\0x.KEY, dict\0x.ID and dict\0x.CMT: none of the lists is there\r\n"s},
  };
  for (const Case& c : cases) {
    ConversionBox cb;
    const Sandbox& box = cb.box;
    box.write("recase.CFG", c.config);
    box.write("dict", pascalDictionary().text());
    const Listing before = listFolder(box.dir());
    const RunResult result = box.run({});
    EXPECT_EQ(result.status, c.status) << visible(c.config);
    if (c.output.empty()) {
      EXPECT_TRUE(isFatalReport(result.errors, c.status)) << visible(result.errors);
    } else {
      EXPECT_EQ(result.errors, c.output);
    }
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(changedEntries(before, listFolder(box.dir())), "") << visible(c.config);
  }
}

// The sources never hand anything to a shell, and start another program (git, for
// --changed-since) only in src/platform/subprocess.cpp, by posix_spawnp with its words as given.
TEST(PathSafetyTest, SourcesStartNoShellOrProgram) {
  const std::regex call(
      R"(\b(system|popen|wordexp|execl|execlp|execle|execv|execvp|execvpe|execve|fexecve|)"
      R"(posix_spawn|posix_spawnp|fork|vfork|clone)\s*\()");
  const std::regex otherCall(
      R"(\b(system|popen|wordexp|execl|execlp|execle|execv|execvp|execvpe|execve|fexecve|)"
      R"(posix_spawn|fork|vfork|clone)\s*\()");
  ASSERT_TRUE(std::regex_search("  ::system(command);", call)) << "the check finds a call";
  ASSERT_FALSE(std::regex_search("the system's own", call));
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(RECASE_SOURCE_DIR "/src")) {
    const std::string name = entry.path().string();
    if (!entry.is_regular_file() || name.ends_with("_test.cpp")) continue;
    ++files;
    const std::string text = readFileBytes(name);
    std::size_t start = 0, lineNumber = 0;
    while (start < text.size()) {
      const std::size_t stop = text.find('\n', start);
      std::string line = text.substr(start, stop - start);
      start = stop == std::string::npos ? text.size() : stop + 1;
      ++lineNumber;
      line = line.substr(0, line.find("//"));  // comments may name anything
      const bool spawns = name.ends_with("/src/platform/subprocess.cpp");
      EXPECT_FALSE(std::regex_search(line, spawns ? otherCall : call))
          << name << ":" << lineNumber << ": " << line;
    }
  }
  EXPECT_GT(files, 10);
}

}  // namespace
}  // namespace recase::e2e
