// A file of a run on paths read whole, with what the system says of it, where a failure is an
// error number for the caller to report, not the end of the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/tree_files.h"

namespace recase {

// An open descriptor of this process's, closed when it goes; -1 for none.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  int get() const { return fd_; }

 private:
  int fd_ = -1;
};

// The allocator of the bytes a file is read into: a byte made without a value is left as the
// memory holds it, since the read fills it, so a block taken again for another file is neither
// freed nor written twice.
template <typename T>
struct UnfilledAllocator {
  static constexpr std::size_t kPageBytes = 4096;
  using value_type = T;
  UnfilledAllocator() = default;
  template <typename U>
  UnfilledAllocator(const UnfilledAllocator<U>&) {}
  T* allocate(std::size_t n) {
    T* memory = std::allocator<T>().allocate(n);
    // A page first touched in a read into it is mapped in the system's read, which waits there
    // on the other threads taking or giving back memory; touched here, it is mapped at once.
    auto* bytes = reinterpret_cast<volatile unsigned char*>(memory);
    for (std::size_t at = 0; at < n * sizeof(T); at += kPageBytes) bytes[at] = 0;
    return memory;
  }
  void deallocate(T* memory, std::size_t n) noexcept { std::allocator<T>().deallocate(memory, n); }
  template <typename U>
  void construct(U* element) noexcept {
    ::new (static_cast<void*>(element)) U;
  }
  template <typename U, typename... Args>
  void construct(U* element, Args&&... args) {
    ::new (static_cast<void*>(element)) U(std::forward<Args>(args)...);
  }
  template <typename U>
  bool operator==(const UnfilledAllocator<U>&) const {
    return true;
  }
};

using ReadBytes = std::vector<char, UnfilledAllocator<char>>;

// A file read whole: its bytes, then kReadSlack zero bytes, so that a reader may load a few words
// past any place in it.
struct ReadFile {
  ReadBytes bytes;
  std::size_t size = 0;
  int error = 0;                        // errno of the failure; 0 when read
  EntryKind kind = EntryKind::Regular;  // what was opened (the link itself under regularOnly)
  std::uint64_t links = 1;              // for a regular file: its number of names
  std::uint32_t mode = 0;               // its permission bits
  std::uint32_t owner = 0, group = 0;
  // Its stamp, to see whether it changed since: the times of its last write (which a user may
  // set) and of its last change (which no user can set back), its size and identity.
  std::int64_t modifiedNs = 0, changedNs = 0;
  std::int64_t statSize = 0;
  std::uint64_t device = 0, inode = 0;
  // False when a write right after the reading could leave the times as they were: the file
  // changed within the system clock's step of the end of the reading (a second, on a file
  // system whose times have no part of a second). Then only its bytes can tell.
  bool timesCanTell = true;
  // The directory it was opened in, held open so that it is replaced there and nowhere else
  // (none for what ReadRule::AnyFile read by a name of the user's), and its name there.
  SharedDirectory directory;
  std::string name;
};

inline constexpr std::size_t kReadSlack = 64;

// What readFileWhole reads.
enum class ReadRule {
  AnyFile,      // whatever the path leads to: a FIFO or a device too, read to its end
  RegularFile,  // only a regular file, also through symbolic links
  RegularName,  // only a regular file that the path names itself, not through a link
};

// Reads `path` whole ("-": standard input, read whatever it is), as readToEnd reads: a
// non-blocking standard input is waited on as a blocking one. What `rule` does not read is not
// opened for reading at all (opening never waits, so a FIFO without a writer holds nothing up):
// `kind` says what it is (Symlink for a link under RegularName) and `bytes` stays empty. A
// directory gives EISDIR.
//
// `trusted` is how much of the path the user named: by default all of it. When it is shorter
// (a file that a walk found below the directory the user named), that part is opened as named,
// links followed, and every part after it, the file too, without following any link (a link
// there gives ELOOP, or kind Symlink under RegularName), so that a directory of the tree swapped
// for a link while the run goes on leads nowhere else. With `directory` (the walk's, held), the
// file is opened in it by the last part of `path` alone, not following a link, and the rest of
// `path` is not looked at again: the file is the one the walk found in the directory it listed.
//
// `room`, when given, is asked once the file is open, with its size (0 when not known), for the
// block to read it into: the bytes of an earlier read, taken again when large enough (a run that
// reads many files takes the same memory again, fresh memory being slow to take).
using ReadRoom = std::function<ReadBytes(std::size_t size)>;
ReadFile readFileWhole(std::string_view path, ReadRule rule,
                       std::size_t trusted = std::string_view::npos, SharedDirectory directory = {},
                       const ReadRoom& room = {});

// True when the user may write `path`, a regular file read as `read` (in its directory).
bool mayWrite(std::string_view path, const ReadFile& read);

}  // namespace recase
