// Text files written in large blocks, with CR LF where a line is written, emptied or replaced
// whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fatal.h"
#include "platform/page_text.h"
#include "platform/replace_file.h"

namespace recase {

// How an output file replaces what its name held.
enum class WriteMode {
  Truncate,  // the file is emptied and written
  // A regular file, or one that a symbolic link leads to (the link stays), is not emptied: the
  // bytes go into a new file beside it, which takes its permission bits and is renamed over it
  // only when close() has written it whole. Until then the old file stays exactly as it was,
  // and a failure or Ctrl-C removes the new one. Anything else (a device) is written in place.
  ReplaceWhole,
};

// A file open for writing, buffered in large blocks. Every failure ends the run with the fatal
// report naming `place`.
class OutputFile {
 public:
  // Creates or empties `name` for writing (see WriteMode); an empty name is standard output.
  OutputFile(std::string_view name, FailPlace place, WriteMode mode = WriteMode::Truncate);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Where the file is a pipe, asks the system to let it hold up to 1 MiB (the system may give
  // less, or keep its size): a large output then goes through in fewer turns of writer and
  // reader; and handPages() hands the pipe pages rather than copies.
  void widenPipe();
  void write(std::string_view bytes);
  // Writes `bytes` of `text`, which lies in pages of its own (inOwnPages) that nothing writes
  // again: the caller drops the text untouched once this returns. Into a pipe (see widenPipe())
  // the pages themselves go, without a copy, and the reader takes the bytes from them: dropping
  // the text gives them back to the system, and the pipe keeps them as they are until read.
  // Anything else is written as write() writes. True when the pipe took pages of the text.
  bool handPages(const PageText& text, std::string_view bytes);
  // Writes `line` followed by CR LF.
  void writeLine(std::string_view line);
  // Writes out what is buffered.
  void flush();
  // Writes out what is buffered and closes the file (standard output stays open); a failure is
  // fatal. A file that replaces another whole is then put in its place. The destructor does the
  // same, so a run that returns normally loses nothing; but a replacing file not closed (when a
  // failure throws, as in a fuzzing build) is removed, leaving the old one.
  void close();

 private:
  void writeOut(std::string_view bytes);  // all of it, now; a failure is fatal
  void openReplacing(const std::string& target);
  int fd_ = -1;
  NewFile replacing_;  // ReplaceWhole: the new file, while it is being written
  bool ownsFd_ = false;
  bool closed_ = false;
  bool pipe_ = false;  // widenPipe() found a pipe that takes pages
  std::string name_;   // for the failure line; empty for the standard stream
  FailPlace place_;
  std::vector<char> buffer_;  // grows to kBlockBytes as more is written
  std::size_t used_ = 0;
};

}  // namespace recase
