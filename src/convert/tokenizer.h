// Cutting code text into identifier tokens and other tokens.
#pragma once

#include <cstddef>
#include <string_view>

#include "text/byte_class.h"

namespace recase {

struct Token {
  std::string_view text;
  bool identifier = false;  // made of identifier bytes, or of other bytes
};

// Removes the first token from the front of `chunk` (not empty) and returns it: a maximal run of
// identifier bytes, or of other bytes. In Shift-JIS mode a lead byte takes its trail byte into
// the token whatever the trail byte is, so a double-byte character is never cut. Concatenating the
// tokens gives the chunk back.
Token nextToken(std::string_view& chunk, ScanMode mode);

// Calls `identifier(from, to)` (one past the end) for each identifier token that nextToken
// cuts from the code text text[from..to): runs of identifier bytes, where in Shift-JIS a lead
// byte hides the byte after it, so a trail byte never begins an identifier.
template <typename Identifier>
void forEachIdentifier(const char* text, std::size_t from, std::size_t to, ScanMode mode,
                       Identifier identifier) {
  const bool dbcs = mode == ScanMode::ShiftJis;
  std::size_t i = from;
  while (i < to) {
    if (!isIdentByte(text[i])) {
      i += dbcs && isLeadByte(text[i]) ? 2 : 1;
      continue;
    }
    std::size_t j = i + 1;
    while (j < to && isIdentByte(text[j])) ++j;
    identifier(i, j);
    i = j;
  }
}

}  // namespace recase
