// Splitting a path into directory, name and extension.
#pragma once

#include <string>
#include <string_view>

#include "platform/byte_text.h"

namespace recase {

// The parts of a path. `dir` keeps its final separator and is never cut: a cut directory part
// names another directory.
struct PathParts {
  std::string dir;
  ByteText<8> name;
  ByteText<4> ext;
};

// Where the running program lies (splitPath of programPath()); made once at start-up.
using ProgramLocation = PathParts;

// Splits `path`: the directory part reaches up to and including the last "/", "\" or ":" (a "\"
// or ":" that is the second byte of a Shift-JIS character does not count; "/" always does); the
// name runs from there to the first "." after it; the extension is the rest. The name and the
// extension are cut to their limits (8, 4 bytes) without moving the next part.
PathParts splitPath(std::string_view path);

}  // namespace recase
