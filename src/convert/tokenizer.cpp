#include "convert/tokenizer.h"

namespace recase {

Token nextToken(std::string_view& chunk, ScanMode mode) {
  const std::size_t a = chunk.size();
  const int cls = identClass(chunk[0]);
  std::size_t n = 1;  // bytes of the token so far
  if (a >= 2) {
    for (;;) {
      if (mode == ScanMode::ShiftJis && isLeadByte(chunk[n - 1])) ++n;  // the trail byte joins
      if (n >= a) break;
      if (identClass(chunk[n]) != cls) break;
      ++n;
      if (n >= a) break;
    }
  }
  n = n > a ? a : n;
  const Token token{chunk.substr(0, n), cls};
  chunk.remove_prefix(n);
  return token;
}

}  // namespace recase
