#include "platform/whole_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/temp_folder.h"

namespace recase {
namespace {

namespace fs = std::filesystem;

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

std::string textOf(const WholeFile& file) {
  EXPECT_EQ(file.bytes.size(), file.size + kWholeFileSlack);
  return std::string(file.bytes.data(), file.size);
}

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
  for (int k = 0; sent.size() < 200000; ++k)
    sent += std::string(static_cast<std::size_t>(k % 5000), static_cast<char>('a' + k % 26));
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::thread writer([&] {
    std::size_t done = 0;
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
  const int saved = ::dup(0);
  ::dup2(fds[0], 0);
  const WholeFile file = readWholeFile("", kPlace);  // standard input
  ::dup2(saved, 0);
  ::close(saved);
  ::close(fds[0]);
  writer.join();
  EXPECT_TRUE(textOf(file) == sent) << file.size << " of " << sent.size() << " bytes";
}

TEST_F(WholeFileTest, FailsAsInputFileDoes) {
  fs::create_directory(path("sub"));
  write("file.txt", "x");
  struct Case {
    std::string name;
    int code;
  };
  const std::vector<Case> cases = {
      {path("missing.txt"), 2},
      {path("nodir/missing.txt"), 3},
      {path("file.txt/x"), 3},
      {path("sub"), 5},
      {path("file.txt") + std::string(1, '\0'), 2},  // a NUL byte: the name of no file
  };
  for (const Case& c : cases)
    EXPECT_EXIT(
        {
          ::dup2(2, 1);  // the report goes to standard output
          readWholeFile(c.name, kPlace);
        },
        testing::ExitedWithCode(c.code), "^Runtime error 00[0-9] at 0009:0100\\.\r\n$")
        << c.name;
}

}  // namespace
}  // namespace recase
