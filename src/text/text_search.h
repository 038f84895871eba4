// Searches of a line for comment markers.
#pragma once

#include <cstddef>
#include <string_view>

namespace recase {

// Returns the index of the first whole occurrence of `pattern` in `text`, or
// std::string_view::npos when there is none. An empty pattern is found at 0 in any non-empty
// text, and nothing is found in an empty one.
std::size_t findText(std::string_view pattern, std::string_view text);

// The index of the first whole occurrence of a non-empty `pattern` in `text` at or after index
// `from`, or std::string_view::npos. It jumps from one place of the pattern's first byte to the
// next, so a text without that byte is passed over at the speed of memchr.
std::size_t findFrom(std::string_view pattern, std::string_view text, std::size_t from);

// As findText, but only at the start of a character: the text is walked from its first byte,
// and a Shift-JIS lead byte takes its trail byte with it. An empty pattern is found at 0 in any
// non-empty text.
std::size_t findTextDbcs(std::string_view pattern, std::string_view text);

}  // namespace recase
