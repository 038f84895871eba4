// Where the running program lies.
#pragma once

#include <string>

namespace recase {

// The full path of the running program's file, links resolved; empty when it cannot be had.
std::string programPath();

}  // namespace recase
