#include "platform/descriptor_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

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

}  // namespace
}  // namespace recase
