/*
 * Checks the words and numbers a failed run ends with, first as values and then in a real process
 * that ends. The table tests call the errno mapping and the text builders directly, without
 * touching a file. The last test forks, because failRun never returns: the child ends through it
 * while the parent reads the exit status and the two files that stood in for the child's output
 * streams.
 */
#include "platform/fatal.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/output_file.h"

namespace recase {
namespace {

TEST(ErrorCodeForTest, MapsErrnoToTheDosCode) {
  struct Case {
    int errnoValue;
    FileOp op;
    int code;
  };
  // ENOENT is the errno whose code depends on the operation: 2 when opening to read, 3 when
  // creating. EINVAL has no row in the mapping and stands for whatever falls through to 162.
  const std::vector<Case> cases = {
      {ENOENT, FileOp::OpenRead, 2},    // file not found
      {ENOENT, FileOp::OpenWrite, 3},   // creating: the directory is missing
      {ENOTDIR, FileOp::OpenRead, 3},   // path not found
      {ENOTDIR, FileOp::OpenWrite, 3},  //
      {EMFILE, FileOp::OpenRead, 4},    // too many open files
      {EACCES, FileOp::OpenRead, 5},    // access denied
      {EACCES, FileOp::OpenWrite, 5},   //
      {EPERM, FileOp::OpenWrite, 5},    //
      {EISDIR, FileOp::OpenWrite, 5},   //
      {ENOSPC, FileOp::Write, 101},     // disk full
      {EDQUOT, FileOp::Write, 101},     //
      {EFBIG, FileOp::Write, 101},      //
      {ENOSPC, FileOp::Close, 101},     // a delayed write failing at close
      {EROFS, FileOp::OpenWrite, 150},  // write-protected
      {EIO, FileOp::Read, 162},         // general failure
      {EIO, FileOp::Close, 162},        //
      {EINVAL, FileOp::Read, 162},      // anything else
  };
  for (const Case& c : cases)
    EXPECT_EQ(errorCodeFor(c.errnoValue, c.op), c.code)
        << "errno " << c.errnoValue << ", op " << static_cast<int>(c.op);
}

// One row for each row of the errno table: the operation, the file and the system's reason.
TEST(FailureLineTest, NamesTheOperationTheFileAndTheReason) {
  struct Case {
    FileOp op;
    // A std::string keeps its length, so a name can hold a NUL byte; a plain C string would end
    // there.
    std::string name;
    int errnoValue;
    std::string line;
  };
  const std::vector<Case> cases = {
      {FileOp::OpenWrite, "out/x.pas", ENOENT,
       "recase: cannot create out/x.pas: No such file or directory"},
      {FileOp::OpenRead, "in.pas", ENOENT, "recase: cannot open in.pas: No such file or directory"},
      {FileOp::OpenRead, "in.pas/x", ENOTDIR, "recase: cannot open in.pas/x: Not a directory"},
      {FileOp::OpenRead, "n", ENAMETOOLONG, "recase: cannot open n: File name too long"},
      {FileOp::OpenRead, "loop", ELOOP,
       "recase: cannot open loop: Too many levels of symbolic links"},
      {FileOp::OpenRead, "a", EMFILE, "recase: cannot open a: Too many open files"},
      {FileOp::OpenRead, "a", ENFILE, "recase: cannot open a: Too many open files in system"},
      {FileOp::OpenWrite, "locked/a", EACCES, "recase: cannot create locked/a: Permission denied"},
      {FileOp::OpenWrite, "a", EPERM, "recase: cannot create a: Operation not permitted"},
      {FileOp::OpenWrite, "sub", EISDIR, "recase: cannot create sub: Is a directory"},
      {FileOp::OpenWrite, "prog", ETXTBSY, "recase: cannot create prog: Text file busy"},
      {FileOp::Write, "/dev/full", ENOSPC,
       "recase: cannot write /dev/full: No space left on device"},
      {FileOp::Write, "a", EDQUOT, "recase: cannot write a: Disk quota exceeded"},
      {FileOp::Write, "a", EFBIG, "recase: cannot write a: File too large"},
      {FileOp::Close, "a", ENOSPC, "recase: cannot close a: No space left on device"},
      {FileOp::OpenWrite, "a", EROFS, "recase: cannot create a: Read-only file system"},
      {FileOp::Read, "a", EIO, "recase: cannot read a: Input/output error"},
      {FileOp::Read, "", EISDIR, "recase: cannot read standard input: Is a directory"},
      {FileOp::Write, "", EPIPE, "recase: cannot write standard output: Broken pipe"},
      {FileOp::OpenRead, std::string("a\0b\r\nc", 6), ENOENT,
       "recase: cannot open a?b??c: No such file or directory"},  // still one line
  };
  for (const Case& c : cases) EXPECT_EQ(failureLine(c.op, c.name, c.errnoValue), c.line) << c.line;
  EXPECT_EQ(failureLine(kErrorNoHeap), "recase: out of memory");
  EXPECT_EQ(failureLine(kErrorBadNumber),
            "recase: a count in the compiled dictionary is not a number");
}

TEST(FatalReportTest, ExactBytes) {
  EXPECT_EQ(fatalReport(2, {0, 0}), "Runtime error 002 at 0000:0000.\r\n");
  // The code is decimal, padded to three digits, while the place is two groups of four upper-case
  // hex digits: offset 0x10 shows as 0010.
  EXPECT_EQ(fatalReport(5, {1, 0x10}), "Runtime error 005 at 0001:0010.\r\n");
  EXPECT_EQ(fatalReport(162, {0xABCD, 0xEF01}), "Runtime error 162 at ABCD:EF01.\r\n");
  EXPECT_EQ(fatalReport(203, {0xFFFF, 0xFFFF}), "Runtime error 203 at FFFF:FFFF.\r\n");
}

// The bytes of a temporary file from its start; the file is closed.
std::string contents(FILE* file) {
  std::string bytes;
  char buffer[256];
  ::lseek(::fileno(file), 0, SEEK_SET);
  // Reading through the descriptor needs the rewind above, since a forked child shares the file
  // offset and its writes have moved it.
  for (ssize_t n; (n = ::read(::fileno(file), buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, static_cast<std::size_t>(n));
  std::fclose(file);
  return bytes;
}

// failRun in a child whose standard output and standard error are files: the report goes to
// standard error, and a line still waiting in the buffer of standard output is lost.
TEST(FailRunTest, WritesOnlyTheReportAndExitsWithTheCode) {
  // Both files are opened before the fork, so that parent and child refer to the same open files.
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  ASSERT_TRUE(out && err);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(::fileno(out), STDOUT_FILENO);
    ::dup2(::fileno(err), STDERR_FILENO);
    // The place 7:7 differs from the one given to failRun, so the expected report can't be
    // mistaken for this object's.
    OutputFile buffered("", {7, 7});
    buffered.writeLine("still in the buffer");
    // The end is by _exit, which runs no destructors and flushes no stdio buffers.
    failRun(101, {0x0002, 0x00A3});
  }
  int status = 0;
  // Only once the child has ended are both files complete.
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // WEXITSTATUS has a meaning only after a normal exit, not after a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 101);
  EXPECT_EQ(contents(out), "");
  EXPECT_EQ(contents(err), "Runtime error 101 at 0002:00A3.\r\nrecase: disk full\r\n");
}

}  // namespace
}  // namespace recase
