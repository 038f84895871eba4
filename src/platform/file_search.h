// Finding a file in the current directory or above it.
#pragma once

#include <string>
#include <string_view>

namespace recase {

// The path of the first entry named `fileName` that is no directory (whether it can be read or
// not), in the current directory or the nearest directory above it, up to the root: the real
// path of that directory, "/" and `fileName`. Empty when there is none, or when the current
// directory cannot be had.
std::string findUpward(std::string_view fileName);

// True unless `path` is a file of another user than the one the program runs as (root's files
// are trusted too), or when it cannot be looked at (opening it then says why).
bool isOwnOrRootFile(const std::string& path);

}  // namespace recase
