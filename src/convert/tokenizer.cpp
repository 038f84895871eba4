#include "convert/tokenizer.h"

namespace recase {

Token nextToken(std::string_view& chunk, ScanMode mode) {
  const std::size_t a = chunk.size();
  const bool ident = isIdentByte(chunk[0]);
  std::size_t n = 1;  // bytes of the token so far
  if (a >= 2) {
    for (;;) {
      // A lead byte takes its trail byte into the token, whatever the trail byte's kind.
      // Identifier bytes are never lead bytes, so this only ever extends a token of other bytes.
      if (mode == ScanMode::ShiftJis && isLeadByte(chunk[n - 1])) ++n;
      if (n >= a) break;
      if (isIdentByte(chunk[n]) != ident) break;
      ++n;
      if (n >= a) break;  // also when byte n is a lead byte whose trail lies past the chunk
    }
  }
  const Token token{chunk.substr(0, n), ident};
  chunk.remove_prefix(n);
  return token;
}

}  // namespace recase
