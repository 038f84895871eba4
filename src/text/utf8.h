// UTF-8 sequences, as the findings' columns and the language server's positions count them.
#pragma once

#include <cstddef>
#include <string_view>

namespace recase {

// The length (1 to 4) of the valid UTF-8 sequence that begins at text[i], or 0 when none does:
// a stray continuation byte, an overlong form, a surrogate, a code point past U+10FFFF, or a
// sequence cut by the end of `text`. `i` must be inside `text`.
std::size_t utf8SequenceLength(std::string_view text, std::size_t i);

}  // namespace recase
