#include "platform/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/input_file.h"
#include "testing/temp_folder.h"

namespace recase {
namespace {

namespace fs = std::filesystem;

constexpr FailPlace kPlace{9, 0x100};
constexpr std::size_t kBlock = 256 * 1024;  // the writer's block

class OutputFileTest : public testing::Test {
 protected:
  std::string path(const std::string& name) const { return folder_.path(name); }
  std::string write(const std::string& name, const std::string& bytes) const {
    return folder_.write(name, bytes);
  }
  std::string read(const std::string& name) const { return folder_.read(name); }

  testing_support::TempFolder folder_{"recase-outputfiletest"};
  std::string dir_ = folder_.dir();
};

TEST_F(OutputFileTest, OutputFileWritesLinesWithCrLf) {
  write("out.txt", "old content that must go away\r\n");
  const std::string big(kBlock + 7, 'b');  // larger than the buffer, goes out directly
  {
    OutputFile out(path("out.txt"), kPlace);
    out.writeLine("first");
    out.write("pa");
    out.write("rt");
    out.writeLine("");
    out.writeLine(big);
    out.writeLine("");
    out.close();
  }
  EXPECT_EQ(read("out.txt"), "first\r\npart\r\n" + big + "\r\n\r\n");

  {
    OutputFile out(path("kept.txt"), kPlace);
    out.writeLine("no close");
  }  // the destructor writes out what is buffered
  EXPECT_EQ(read("kept.txt"), "no close\r\n");
}

TEST_F(OutputFileTest, APipeIsWidenedAndAFileLeftAsItIs) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  {
    OutputFile out("/dev/fd/" + std::to_string(ends[1]), kPlace);  // the same pipe
    out.widenPipe();
    out.write("through");
  }
  // As far as the system lets this process: 1 MiB where it allows that much.
  EXPECT_GE(::fcntl(ends[0], F_GETPIPE_SZ), 64 * 1024);
  if (::geteuid() == 0) {
    EXPECT_EQ(::fcntl(ends[0], F_GETPIPE_SZ), 1 << 20);
  }
  char bytes[16] = {};
  EXPECT_EQ(::read(ends[0], bytes, sizeof bytes), 7);
  EXPECT_EQ(std::string(bytes), "through");
  ::close(ends[0]);
  ::close(ends[1]);
  {
    OutputFile out(path("plain.txt"), kPlace);
    out.widenPipe();
    out.write("plain");
  }
  EXPECT_EQ(read("plain.txt"), "plain");
}

// The pages handed to a pipe keep their bytes after the text is dropped and its pages given
// back, whatever later texts of the same size write where they were; a text of heap memory, or a
// file, is written as a copy.
TEST_F(OutputFileTest, PagesHandedToAPipeKeepTheirBytes) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::string expected;
  std::thread reader;
  std::string got;
  {
    OutputFile out("/dev/fd/" + std::to_string(ends[1]), kPlace);
    out.widenPipe();
    out.write("head,");
    // Each text larger than the pipe: the writer waits on the reader, which starts late.
    reader = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      char bytes[65536];
      for (ssize_t n; (n = ::read(ends[0], bytes, sizeof bytes)) > 0;)
        got.append(bytes, static_cast<std::size_t>(n));
    });
    expected = "head,";
    // Texts of pages of their own, and texts that share a block with others.
    for (const std::size_t size : {std::size_t{3} << 20, std::size_t{100} << 10}) {
      for (char c = 'a'; c < 'f'; ++c) {
        {
          PageText text(size, c);
          text[0] = '<';
          EXPECT_EQ(out.handPages(text, std::string_view(text).substr(1)), ownPagesTaken());
          expected += std::string_view(text).substr(1);
        }
        const PageText later(size, '!');  // in the same place, as likely as not
      }
    }
    PageText small("small");
    EXPECT_FALSE(out.handPages(small, small));
    expected += "small";
  }
  ::close(ends[1]);
  reader.join();
  ::close(ends[0]);
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);

  PageText text(1 << 20, 'f');
  {
    OutputFile out(path("file.txt"), kPlace);
    out.widenPipe();
    EXPECT_FALSE(out.handPages(text, text));
  }
  EXPECT_TRUE(read("file.txt") == std::string(text));
}

TEST_F(OutputFileTest, FailuresEndTheRunWithTheirCode) {
  fs::create_directory(path("sub"));
  write("file.txt", "x");
  struct Case {
    const char* what;
    void (*open)(const std::string&);
    std::string name;
    int code;
  };
  auto openRead = [](const std::string& name) { BlockReader(name, TextMode::Dos, kPlace); };
  auto openWrite = [](const std::string& name) {
    OutputFile out(name, kPlace);
    out.writeLine("x");
    out.close();
  };
  const std::vector<Case> cases = {
      {"read missing file", openRead, path("missing.txt"), 2},
      {"read in a missing directory", openRead, path("nodir/missing.txt"), 3},
      {"read through a file", openRead, path("file.txt/x"), 3},
      {"read a directory", openRead, path("sub"), 5},
      {"write in a missing directory", openWrite, path("nodir/out.txt"), 3},
      {"write onto a directory", openWrite, path("sub"), 5},
      {"write to a full disk", openWrite, "/dev/full", 101},
  };
  for (const Case& c : cases)
    EXPECT_EXIT(c.open(c.name), testing::ExitedWithCode(c.code), "") << c.what;
}

}  // namespace
}  // namespace recase
