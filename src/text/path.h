// Splitting a path into directory, name and extension, and where the program itself lies.
#pragma once

#include <string_view>

#include "text/byte_text.h"

namespace recase {

// The parts of a path. `dir` keeps its final separator.
struct PathParts {
  ByteText<255> dir;
  ByteText<8> name;
  ByteText<4> ext;
};

// Where the running program lies; made once at start-up.
using ProgramLocation = PathParts;

// Splits `path`: the directory part reaches up to and including the last "/", "\" or ":" (a "\"
// or ":" that is the second byte of a Shift-JIS character does not count; "/" always does); the
// name runs from there to the first "." after it; the extension is the rest. Each part is cut to
// its limit (255, 8, 4 bytes) without moving the next.
PathParts splitPath(std::string_view path);

// splitPath of the running program's full path; all parts empty when there is none.
ProgramLocation locateProgram();

}  // namespace recase
