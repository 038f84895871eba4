/*
 * Cuts a byte stream, fed in pieces of any size, into message bodies, and frames bodies for
 * sending. Between calls the framer is either looking for the end of a header or, with inBody_
 * set, waiting for bodyLength_ bytes. One feed may complete several messages, so a caller repeats
 * next until NeedMore.
 */
#include "driver/message_framing.h"

#include <charconv>

#include "text/byte_class.h"

namespace recase {

MessageFramer::Next MessageFramer::next(std::string& body, std::string& error) {
  // Taken bytes are dropped once they are half the buffer, so the copying stays linear.
  if (taken_ > 0 && taken_ * 2 >= buffer_.size()) {
    buffer_.erase(0, taken_);
    taken_ = 0;
  }
  // Made after the erase above, which would leave an earlier view into buffer_ dangling.
  const std::string_view rest = std::string_view(buffer_).substr(taken_);
  if (!inBody_) {
    const std::size_t end = rest.find("\r\n\r\n");
    if (end == std::string_view::npos) {
      if (rest.size() <= kMaxHeaderBytes) return Next::NeedMore;
      error = "a message header longer than " + std::to_string(kMaxHeaderBytes) + " bytes";
      // With no end of the header in sight there is no place to resume from, so all the buffered
      // bytes go.
      taken_ = buffer_.size();
      return Next::BadHeader;
    }
    const std::string_view header = rest.substr(0, end);
    // Taken before the lines are checked, so that a bad header is already passed over when
    // BadHeader is returned.
    taken_ += end + 4;
    bool haveLength = false;
    for (std::size_t at = 0; at <= header.size();) {
      std::size_t stop = header.find("\r\n", at);
      if (stop == std::string_view::npos) stop = header.size();
      const std::string_view line = header.substr(at, stop - at);
      at = stop + 2;
      const std::size_t colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      if (upperCase(line.substr(0, colon)) != "CONTENT-LENGTH") continue;
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.remove_suffix(1);
      std::size_t length = 0;
      const std::from_chars_result r =
          std::from_chars(value.data(), value.data() + value.size(), length);
      // For an unsigned type from_chars takes no minus sign, and it reports overflow in r.ec; the
      // r.ptr check refuses a tail, as in "12x".
      if (value.empty() || r.ec != std::errc() || r.ptr != value.data() + value.size() ||
          length > kMaxBodyBytes) {
        error = "a Content-Length that is no length: " + std::string(value.substr(0, 40));
        return Next::BadHeader;
      }
      bodyLength_ = length;
      haveLength = true;
    }
    if (!haveLength) {
      error = "a message header without Content-Length";
      return Next::BadHeader;
    }
    inBody_ = true;
  }
  // inBody_ stays set, so the next call comes back to this check without reading the header again.
  if (buffer_.size() - taken_ < bodyLength_) return Next::NeedMore;
  body.assign(buffer_, taken_, bodyLength_);
  taken_ += bodyLength_;
  inBody_ = false;
  return Next::Body;
}

std::string framedMessage(std::string_view body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

}  // namespace recase
