/*
 * Checks that MessageFramer gives the same bodies however its input is split, and that it reads on
 * after a header it refuses. Both tests go through cut, which puts bodies and errors into one list
 * in the order they came.
 */
#include "driver/message_framing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace recase {
namespace {

// Every body and error of `stream` fed `step` bytes at a time; errors as "!reason".
std::vector<std::string> cut(const std::string& stream, std::size_t step) {
  MessageFramer framer;
  std::vector<std::string> out;
  for (std::size_t at = 0; at < stream.size(); at += step) {
    framer.feed(std::string_view(stream).substr(at, step));
    std::string body, error;
    // A piece may complete several messages, so next is repeated until it asks for more.
    for (MessageFramer::Next next;
         (next = framer.next(body, error)) != MessageFramer::Next::NeedMore;)
      out.push_back(next == MessageFramer::Next::Body ? body : "!" + error);
  }
  return out;
}

TEST(MessageFramerTest, CutsBodiesHoweverTheBytesArrive) {
  // The second header has a lower-case name, blanks around its 3 and another field. The last body
  // is itself CR LF CR LF, which must not be taken for the end of a header.
  const std::string stream = framedMessage("{\"a\":1}") +
                             "content-length:  3 \r\nContent-Type: x\r\n\r\n[1]" +
                             framedMessage("") + framedMessage("\r\n\r\n");
  for (const std::size_t step : {1u, 2u, 7u, 1000u}) {
    EXPECT_EQ(cut(stream, step), (std::vector<std::string>{"{\"a\":1}", "[1]", "", "\r\n\r\n"}))
        << step;
  }
}

TEST(MessageFramerTest, PassesOverABadHeaderAndReadsOn) {
  const std::string good = framedMessage("{}");
  struct Case {
    std::string header;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"Content-Type: x\r\n\r\n", "!a message header without Content-Length"},
      {"Content-Length: x1\r\n\r\n", "!a Content-Length that is no length: x1"},
      {"Content-Length: -1\r\n\r\n", "!a Content-Length that is no length: -1"},
      {"Content-Length: 99999999999999999999999\r\n\r\n",
       "!a Content-Length that is no length: 99999999999999999999999"},
      {"Content-Length: 2000000000\r\n\r\n", "!a Content-Length that is no length: 2000000000"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cut(c.header + good, 5), (std::vector<std::string>{c.error, "{}"})) << c.header;
  // The 8202 bytes arrive as 4096, 4096 and 10. At 8192 the limit is reached but not passed, so
  // the one error comes with the last piece.
  const std::vector<std::string> endless = cut(std::string(kMaxHeaderBytes + 10, 'x'), 4096);
  ASSERT_EQ(endless.size(), 1u);
  EXPECT_EQ(endless[0], "!a message header longer than 8192 bytes");
}

}  // namespace
}  // namespace recase
