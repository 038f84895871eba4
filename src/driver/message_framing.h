// The framing of JSON-RPC messages on a byte stream, as the language server protocol sends
// them: a header of "Name: value" lines, each ended by CR LF, an empty line, then the body of
// as many bytes as the Content-Length header says.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace recase {

inline constexpr std::size_t kMaxHeaderBytes = 8192;
inline constexpr std::size_t kMaxBodyBytes = std::size_t{1} << 30;  // 1 GiB

// Cuts the bytes fed to it into message bodies. A header that cannot be read (no
// Content-Length, a length that is no number or passes kMaxBodyBytes, a header longer than
// kMaxHeaderBytes) is passed over with an error, and reading goes on after it.
class MessageFramer {
 public:
  enum class Next { Body, NeedMore, BadHeader };

  void feed(std::string_view bytes) { buffer_.append(bytes); }
  // The next message's body in `body`, or NeedMore until more bytes are fed, or BadHeader with
  // the reason in `error` (the bad header is then dropped).
  Next next(std::string& body, std::string& error);
  // Bytes fed but not taken yet.
  std::size_t pending() const { return buffer_.size() - taken_; }

 private:
  std::string buffer_;
  std::size_t taken_ = 0;
  std::size_t bodyLength_ = 0;
  bool inBody_ = false;
};

// `body` framed for sending.
std::string framedMessage(std::string_view body);

}  // namespace recase
