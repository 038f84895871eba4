// Matching file names against shell patterns, as --include takes them.
#pragma once

#include <string_view>

namespace recase {

// True when `name` matches `pattern` as the shell matches a file name: "*" any run of bytes, "?"
// any one byte, "[...]" one byte of a set ("a-z" ranges, "!" or "^" first for the bytes not in
// it), "\" takes the next byte as it is; every other byte stands for itself, in its letter case.
// A "[" without its "]" is a byte like any other. Time is at most the product of the lengths.
bool globMatches(std::string_view pattern, std::string_view name);

// True when the path `path` ("a/b/x.pas", parts split by "/") matches `pattern` part by part,
// each part as globMatches takes it (so "*" never takes a "/"), where a part "**" takes any
// number of parts, none too ("**/x.pas", "src/**", "a/**/b"). Time is at most the product of
// the numbers of parts and of the parts' lengths.
bool pathGlobMatches(std::string_view pattern, std::string_view path);

}  // namespace recase
