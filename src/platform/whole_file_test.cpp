/*
 * Checks that a text is read whole, from a file or from standard input, and cut at its first 0x1A,
 * and that failures end the process with the right code and message. Files go through a temporary
 * folder, the pipe is put in the place of descriptor 0 while a thread feeds it, and the fatal
 * cases run as death tests, since readWholeFile does not return from them.
 */
#include "platform/whole_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/temp_folder.h"

namespace recase {
namespace {

namespace fs = std::filesystem;

// Appears in the failure reports as 0009:0100, in hexadecimal.
constexpr FailPlace kPlace{9, 0x100};

class WholeFileTest : public testing::Test {
 protected:
  std::string path(const std::string& name) const { return folder_.path(name); }
  std::string write(const std::string& name, const std::string& bytes) const {
    return folder_.write(name, bytes);
  }

  testing_support::TempFolder folder_{"recase-wholefile"};
  std::string dir_ = folder_.dir();
};

// Also checks that the slack follows the text exactly, including where a 0x1A shortened it.
std::string textOf(const WholeFile& file) {
  EXPECT_EQ(file.bytes.size(), file.size + kWholeFileSlack);
  return std::string(file.bytes.data(), file.size);
}

// Some literals are split after \x1A because a hex escape would take a following letter such as b
// as another digit.
TEST_F(WholeFileTest, ReadsUpToTheEndOrTheFirstCtrlZ) {
  struct Case {
    std::string bytes, text;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"a\r\nb\nc\rd", "a\r\nb\nc\rd"},
      {"a\r\n\x1A"
       "b\x1A",
       "a\r\n"},
      {"\x1A"
       "abc",
       ""},
      {std::string(300000, 'x') + "\x1A" + "y", std::string(300000, 'x')},
      {std::string(1, '\0') + "\x80\xFF", std::string(1, '\0') + "\x80\xFF"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(textOf(readWholeFile(write("t.txt", c.bytes), kPlace)), c.text)
        << c.bytes.size() << " bytes";
}

TEST_F(WholeFileTest, ReadsAPipeInPieces) {
  // Written in pieces of all sizes, more than one block in all, then a 0x1A and bytes after it.
  std::string sent;
  // Piece k has k bytes here: the pieces 0 to 632 add up to 200028, so the buffer has to double
  // twice, from 65536 to 262144.
  for (int k = 0; sent.size() < 200000; ++k)
    sent += std::string(static_cast<std::size_t>(k % 5000), static_cast<char>('a' + k % 26));
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // A pipe holds only a limited amount, so writing it all before reading could block forever;
  // hence the thread.
  std::thread writer([&] {
    std::size_t done = 0;
    // The sizes run 1, 4, 13, 40 and so on, and the remainder keeps them between 1 and 70001.
    for (std::size_t piece = 1; done < sent.size(); piece = piece * 3 % 70001 + 1) {
      const std::size_t n = std::min(piece, sent.size() - done);
      ASSERT_EQ(::write(fds[1], sent.data() + done, n), static_cast<ssize_t>(n));
      done += n;
    }
    ASSERT_EQ(::write(fds[1],
                      "\x1A"
                      "after",
                      6),
              6);
    ::close(fds[1]);
  });
  // Keeps the real standard input so that it can be put back after the read.
  const int saved = ::dup(0);
  ::dup2(fds[0], 0);
  const WholeFile file = readWholeFile("", kPlace);  // standard input
  ::dup2(saved, 0);
  ::close(saved);
  ::close(fds[0]);
  // The 0x1A travels in the last write, so once the reader has seen it no write is left that
  // closing the read end could break.
  writer.join();
  EXPECT_TRUE(textOf(file) == sent) << file.size << " of " << sent.size() << " bytes";
}

TEST_F(WholeFileTest, FailsAsInputFileDoes) {
  fs::create_directory(path("sub"));
  write("file.txt", "x");
  struct Case {
    std::string name;
    int code;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {path("missing.txt"), 2, "No such file or directory"},
      {path("nodir/missing.txt"), 3, "No such file or directory"},
      {path("file.txt/x"), 3, "Not a directory"},
      {path("sub"), 5, "Is a directory"},
      {path("file.txt") + std::string(1, '\0'), 2, "No such file or directory"},  // no file's name
  };
  for (const Case& c : cases) {
    std::string shown = c.name;
    // The report shows a NUL byte in a name as a question mark.
    std::replace(shown.begin(), shown.end(), '\0', '?');
    const std::string report = "Runtime error 00" + std::to_string(c.code) +
                               " at 0009:0100.\r\nrecase: cannot open " + shown + ": " + c.reason +
                               "\r\n";
    // Each case exits in a child process, and Eq demands that its whole standard error is the
    // report, not just a part of it.
    EXPECT_EXIT(readWholeFile(c.name, kPlace), testing::ExitedWithCode(c.code), testing::Eq(report))
        << c.name;
  }
}

}  // namespace
}  // namespace recase
