// Searches of a line for comment markers.
#pragma once

#include <cstddef>
#include <string_view>

namespace recase {

// Returns the 1-based position of the first whole occurrence of `pattern` in `text`, or 0 when
// there is none. An empty pattern is found at 1 in any non-empty text.
std::size_t findText(std::string_view pattern, std::string_view text);

// As findText, but only at the start of a character: the text is walked from its first byte,
// and a Shift-JIS lead byte takes its trail byte with it. An empty pattern is found at 1 in any
// non-empty text.
std::size_t findTextDbcs(std::string_view pattern, std::string_view text);

}  // namespace recase
