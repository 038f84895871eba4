// A text file read whole in one go, for a reader that goes over it in place.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/fatal.h"
#include "platform/table_memory.h"

namespace recase {

// The bytes of a file up to its end, and kWholeFileSlack more bytes of no meaning after them, so
// that a reader may load a few words past any place in the text.
struct WholeFile {
  std::vector<char, TableAllocator<char>> bytes;  // size, then the slack
  std::size_t size = 0;
};

inline constexpr std::size_t kWholeFileSlack = 64;

// Reads the file `name` (empty: standard input) up to its physical end or, with `stopAtCtrlZ`,
// its first 0x1A, which ends DOS text: nothing from the 0x1A on is kept, and the reading stops at
// the block that holds it. The file is opened as InputFile opens it, so that it fails the same way,
// with the same codes and places: a missing file ends the run with 2, a missing directory on its
// path with 3, a directory with 5. Read and close failures are fatal too; no memory for the bytes
// throws std::bad_alloc.
WholeFile readWholeFile(std::string_view name, FailPlace place, bool stopAtCtrlZ = true);

}  // namespace recase
