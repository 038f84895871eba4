// The choice of the run and the runs that the driver carries out itself.
#pragma once

#include <span>
#include <string_view>

#include "platform/exit_status.h"
#include "text/path.h"

namespace recase {

inline constexpr std::string_view kVersion = "1.0.0";

// Copies the help file next to the program to standard output, lines cut at 255 bytes and
// written with CR LF; nothing when there is no help file.
void showHelp(const ProgramLocation& location);

// Builds the settings from `args` (the words after the program's name), carries out the one
// run they ask for and returns its exit status. File failures end the process on their own.
int runProgram(const ProgramLocation& location, std::span<const std::string_view> args);

}  // namespace recase
