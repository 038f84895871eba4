// Cutting code text into identifier tokens and other tokens.
#pragma once

#include <cstddef>

#include "text/byte_class.h"

namespace recase {

// Calls `identifier(from, to)` (one past the end) for each identifier token of the code text
// text[from..to): each maximal run of identifier bytes. In Shift-JIS a lead byte takes the byte
// after it along, so a trail byte never begins or extends an identifier token.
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
