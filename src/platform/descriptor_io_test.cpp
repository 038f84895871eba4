#include "platform/descriptor_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace recase {
namespace {

// A non-blocking pipe fills up long before 4 MB: the write waits for room each time the reader
// takes some, and every byte arrives once, in order.
TEST(WriteAllTest, WritesEveryByteThroughAFullNonBlockingPipe) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
  std::string bytes(4 << 20, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
  std::string received;
  std::thread reader([&] {
    ::fcntl(fds[0], F_SETFL, 0);  // the reader blocks
    char block[1 << 16];
    for (ssize_t n; (n = ::read(fds[0], block, sizeof block)) > 0;)
      received.append(block, static_cast<std::size_t>(n));
  });
  EXPECT_EQ(writeAll(fds[1], bytes), 0);
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);
  EXPECT_TRUE(received == bytes) << received.size() << " bytes received";
}

TEST(WriteAllTest, GivesTheErrnoOfTheFailedWrite) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  EXPECT_EQ(writeAll(full, "text"), ENOSPC);
  ::close(full);
  EXPECT_EQ(writeAll(-1, "text"), EBADF);
  EXPECT_EQ(writeAll(-1, ""), 0);  // nothing to write, nothing tried
}

// The one read loop: a non-blocking pipe with nothing yet is waited on, not failed; the text ends
// at the physical end, or at the first 0x1A when asked; the slack follows it.
TEST(ReadToEndTest, ReadsUpToTheEndThroughANonBlockingPipe) {
  struct Case {
    std::string written;
    bool stopAtCtrlZ;
    std::string text;
  };
  const std::vector<Case> cases = {
      {std::string(200000, 'x'), false, std::string(200000, 'x')},  // past the first block
      {"ab\x1A"
       "cd",
       false,
       "ab\x1A"
       "cd"},
      {"ab\x1A"
       "cd",
       true, "ab"},
      {"", true, ""},
  };
  for (const Case& c : cases) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    std::thread writer([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the reader finds it empty
      ::fcntl(fds[1], F_SETFL, 0);
      EXPECT_EQ(writeAll(fds[1], c.written), 0);
      ::close(fds[1]);
    });
    std::vector<char> bytes;
    std::size_t size = 99;
    ReadToEnd how;
    how.stopAtCtrlZ = c.stopAtCtrlZ;
    EXPECT_EQ(readToEnd(fds[0], bytes, size, 64, how), 0) << c.text.size();
    writer.join();
    ::close(fds[0]);
    EXPECT_EQ(std::string(bytes.data(), size), c.text);
    EXPECT_EQ(bytes.size(), size + 64);
  }
  std::vector<char> bytes;
  std::size_t size = 0;
  EXPECT_EQ(readToEnd(-1, bytes, size, 64, ReadToEnd{}), EBADF);
}

}  // namespace
}  // namespace recase
