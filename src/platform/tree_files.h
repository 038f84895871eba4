// Files of a tree, each on its own: looked at, listed, read whole and replaced, where a failure
// is an error number for the caller to report, not the end of the run.
#pragma once

#include <cstddef>
#include <cstdint>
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

// A file read whole: its bytes, then kReadSlack bytes of no meaning, so that a reader may load a
// few words past any place in it.
struct ReadFile {
  std::vector<char> bytes;
  std::size_t size = 0;
  int error = 0;                        // errno of the failure; 0 when read
  EntryKind kind = EntryKind::Regular;  // what was opened (the link itself under noFollow)
  std::uint64_t links = 1;              // for a regular file: its number of names
  std::uint32_t mode = 0;               // its permission bits
  std::uint32_t owner = 0, group = 0;
  std::int64_t modifiedNs = 0;  // its last change, to see whether it changed since
  std::uint64_t device = 0, inode = 0;
};

inline constexpr std::size_t kReadSlack = 64;

// Reads `path` whole ("-": standard input). With `regularOnly`, a symbolic link (of `path`
// itself) and anything but a regular file are not read: `kind` says what it is and `bytes` stays
// empty; opening never waits (a FIFO is not opened for reading).
ReadFile readFileWhole(std::string_view path, bool regularOnly);

// True when the user may write `path`, a regular file read as `read`.
bool mayWrite(std::string_view path, const ReadFile& read);

// Reads the process's umask and ids once, for replaceFile and mayWrite; to be called before
// threads that create files start (reading the umask means setting it for a moment).
void prepareReplacing();

// Makes `path`, a regular file read as `old`, hold `bytes` instead: they are written into a new
// file in the same directory, which takes the file's permission bits (and owner and group where
// allowed) and is then renamed over it, so that at every moment the name gives either the old or
// the new content whole. `keepGoing` is asked between the steps and pieces of the writing;
// when it says no, nothing is renamed and the new file is removed. Returns 0 when replaced, the
// errno of a failure, ECANCELED when stopped, or ESTALE when the file changed after it was read.
// No new file is left behind in any case.
int replaceFile(std::string_view path, const ReadFile& old, std::string_view bytes,
                bool (*keepGoing)());

// The absolute path of directory `dir` with every symbolic link, "." and ".." resolved ("" for
// the current directory); empty when it cannot be found.
std::string realDirectory(std::string_view dir);

// The system's words for an errno ("Permission denied").
std::string errorText(int error);

// The device and inode of the regular file `name` (empty: standard output); false when it is
// no regular file.
bool regularFileIdentity(std::string_view name, std::uint64_t& device, std::uint64_t& inode);

// Writes `bytes` to standard error as they are; a failure to write is ignored.
void writeToStandardError(std::string_view bytes);
bool standardErrorIsTerminal();
bool standardInputIsTerminal();

}  // namespace recase
