// The entries of a tree: looked at and listed, where a failure is an error number for the caller
// to report, not the end of the run.
#pragma once

#include <cstddef>
#include <memory>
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

// A directory held open, shared by what was found in it (its files, its subdirectories still to
// list), so that each is opened in it by its name alone and a file is replaced there: closed when
// the last copy goes. How many may be held at once is bounded by the process's limit of open
// files (see roomForMore), so that a deep or wide tree never runs out of descriptors.
class SharedDirectory {
 public:
  SharedDirectory() = default;
  explicit SharedDirectory(int fd);  // takes `fd`, closed with the last copy; none for -1
  int get() const { return held_ ? held_->fd : -1; }
  // True while fewer directories are held than a bound well below the limit of open files.
  static bool roomForMore();

 private:
  struct Held {
    explicit Held(int descriptor) : fd(descriptor) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held();
    int fd;
  };
  std::shared_ptr<const Held> held_;
};

// Opens the directory `dir` (not empty) with `flags` (O_PATH, or O_RDONLY to list or sync it;
// O_DIRECTORY and O_CLOEXEC are added): its first `trusted` bytes as they are named, links
// followed, and every part after them without following any link (openat2 with
// RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH, else openat part by part), so that a directory below
// the one the user named that is swapped for a link leads nowhere else (ELOOP). Gives the
// descriptor, or -1 with errno.
int openDirectoryBelow(const std::string& dir, std::size_t trusted, int flags);

// The entries of directory `path` but "." and "..", in no particular order; the parts of `path`
// after its first `trusted` bytes are opened without following links, as by openDirectoryBelow.
// Returns 0, or the errno of the failure (then `entries` holds what was read before it).
// With `held`, the directory listed is given there to be held, while there is room for more
// (else it is closed and `held` left empty).
int listDirectory(std::string_view path, std::vector<DirectoryEntry>& entries,
                  std::size_t trusted = std::string_view::npos, SharedDirectory* held = nullptr);

// As listDirectory, for the subdirectory `name` of the held directory `parent`, opened there
// without following a link (a link gives ELOOP).
int listSubdirectory(const SharedDirectory& parent, const std::string& name,
                     std::vector<DirectoryEntry>& entries, SharedDirectory* held = nullptr);

// The absolute path of directory `dir` with every symbolic link, "." and ".." resolved ("" for
// the current directory); empty when it cannot be found.
std::string realDirectory(std::string_view dir);

}  // namespace recase
