// What a name names, asked without any report, and opening a name for reading with the fatal
// report.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/fatal.h"

namespace recase {

// True when `name` can be opened for reading now, without any report: false for an empty name, a
// missing file, a directory, or a file the system will not open for reading.
bool opensForReading(std::string_view name);

// False when nothing has the name `name`: an empty name, a missing file, or a path through a
// file or a missing directory. Anything else that the name may name, readable or not, is there.
bool nameExists(std::string_view name);

// True when both name the same existing regular file (same device and inode). An empty input
// name stands for standard input, an empty output name for standard output.
bool sameRegularFile(std::string_view inputName, std::string_view outputName);

// The device and inode of the regular file `name` (empty: standard output); false when it is
// no regular file.
bool regularFileIdentity(std::string_view name, std::uint64_t& device, std::uint64_t& inode);

// Opens `name` (not empty) for reading and gives its descriptor, or ends the run with the fatal
// report naming `place`: a missing file with code 2, a missing directory on its path with 3, a
// directory with 5. A name holding a NUL byte names no file.
int openForReading(std::string_view name, FailPlace place);

// Opens the file that `name` names as ::open does. A name holding a NUL byte names no file (the
// system would take only the bytes before it, which name another one): it fails with ENOENT.
int openName(std::string_view name, int flags, unsigned mode = 0);

}  // namespace recase
