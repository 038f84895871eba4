// Where the running program lies.
#pragma once

#include <string>

namespace recase {

// The full path of the running program's file, links resolved. When the system does not say it
// (no /proc), the run ends with the fatal report and a line saying that the program cannot
// find its own file: every file the program reads is named from that path.
std::string programPath();

}  // namespace recase
