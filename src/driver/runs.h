// The choice of the run and the runs that the driver carries out itself.
#pragma once

#include <span>
#include <string_view>

#include "text/path.h"

namespace recase {

// Exit statuses of the runs.
inline constexpr int kStatusConverted = 0;
inline constexpr int kStatusHelp = 1;      // -H, -?, /?, /H
inline constexpr int kStatusLongHelp = 0;  // --help
inline constexpr int kStatusCompiled = 2;
inline constexpr int kStatusNoInput = 13;
inline constexpr int kStatusSameFile = 14;
inline constexpr int kStatusRefused = 15;

inline constexpr std::string_view kVersion = "1.0.0";

// Copies the help file next to the program to standard output, lines cut at 255 bytes and
// written with CR LF; nothing when there is no help file.
void showHelp(const ProgramLocation& location);

// Builds the settings from `args` (the words after the program's name), carries out the one
// run they ask for and returns its exit status. File failures end the process on their own.
int runProgram(const ProgramLocation& location, std::span<const std::string_view> args);

}  // namespace recase
