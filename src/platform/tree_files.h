// The entries of a tree: looked at and listed, where a failure is an error number for the caller
// to report, not the end of the run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace recase {

enum class EntryKind { Missing, Regular, Directory, Symlink, Other };

// What the system says of a path. `error` is the errno of a failed look (ENOENT gives kind
// Missing); the other fields are meaningful only for a kind other than Missing.
struct EntryFacts {
  EntryKind kind = EntryKind::Missing;
  int error = 0;
};

// The facts of `path` itself, or with `followLinks` of what a symbolic link leads to.
EntryFacts entryFacts(std::string_view path, bool followLinks);

struct DirectoryEntry {
  std::string name;
  EntryKind kind = EntryKind::Other;  // of the entry itself (a link is Symlink)
};

// The entries of directory `path` but "." and "..", in no particular order. Returns 0, or the
// errno of the failure (then `entries` holds what was read before it).
int listDirectory(std::string_view path, std::vector<DirectoryEntry>& entries);

// The absolute path of directory `dir` with every symbolic link, "." and ".." resolved ("" for
// the current directory); empty when it cannot be found.
std::string realDirectory(std::string_view dir);

}  // namespace recase
