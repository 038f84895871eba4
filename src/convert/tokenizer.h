// Cutting code text into identifier tokens and other tokens.
#pragma once

#include <string_view>

#include "text/byte_class.h"

namespace recase {

struct Token {
  std::string_view text;
  int tokenClass = 1;  // 0 identifier bytes, 1 other bytes
};

// Removes the first token from the front of `chunk` (not empty) and returns it: a maximal run of
// bytes of one class. In Shift-JIS mode a lead byte takes its trail byte into the token
// whatever the trail byte's class, so a double-byte character is never cut. Concatenating the
// tokens gives the chunk back.
Token nextToken(std::string_view& chunk, ScanMode mode);

}  // namespace recase
