// Matching file names against shell patterns, as --include takes them.
#pragma once

#include <string_view>

namespace recase {

// True when `name` matches `pattern` as the shell matches a file name: "*" any run of bytes, "?"
// any one byte, "[...]" one byte of a set ("a-z" ranges, "!" or "^" first for the bytes not in
// it), "\" takes the next byte as it is; every other byte stands for itself, in its letter case.
// A "[" without its "]" is a byte like any other. Time is at most the product of the lengths.
bool globMatches(std::string_view pattern, std::string_view name);

}  // namespace recase
