// Putting a new file in the place of an old one whole, by one set of rules for every run that
// replaces a file: the new bytes go into a new file beside it, which takes the old one's
// permission bits (and owner and group where the system lets them be kept) and its extended
// attributes and access list (or the file is not replaced), and is renamed over it only once
// it is written whole. Until then the old file stays exactly as it was, and a
// failure, a stop or Ctrl-C removes the new one, so at every moment the name gives either the
// old content or the new, whole.
#pragma once

#include <fcntl.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/read_file.h"

namespace recase {

// What of the file being replaced the new one keeps.
struct KeptFacts {
  bool existed = false;    // false: nothing had the name; the new file gets 0666 less the umask
  std::uint32_t mode = 0;  // permission bits, the set-id and sticky bits too
  std::uint32_t owner = 0, group = 0;
};

// The new file that takes the place of `target`. Its name, in the directory of `target`, is
// ".recase-PID-N": hidden, so that a walk of the tree passes it over, and named for removal
// (holdTemporaryFile) from its making to its rename. Ctrl-C cannot come between its making and
// that naming.
class NewFile {
 public:
  NewFile() = default;
  ~NewFile();  // a new file not put in place is removed
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Makes the new file for `target` (a path of no NUL byte) in `directory` (a descriptor that
  // stays open until the new file is put in place or removed; AT_FDCWD for the current one),
  // where it is made, checked and renamed, with what it keeps of `kept`, and,
  // when `kept.existed`, with the extended attributes of `target`. Returns 0, or the errno of
  // the failure, as of an attribute that cannot be kept (then there is no new file).
  int create(int directory, const std::string& target, const KeptFacts& kept);
  int fd() const { return fd_; }

  // Puts the new file, written whole through fd(), in the place of `target`: with `durable` its
  // bytes are synced to the disk first, so that after a crash the name gives the old file or the
  // new; with `unchanged`, it is put there only while `target` is still the file of that stamp
  // (its times of write and change, size, device and inode) and, where the times cannot tell,
  // still holds `unchangedBytes` (else ESTALE). The check comes right before the rename; a write
  // between the two is still lost (no lock is taken). Returns 0, or the errno of the failure;
  // the new file is then removed.
  int commit(bool durable, const ReadFile* unchanged = nullptr,
             std::string_view unchangedBytes = {});

  // Hands the bytes written so far to the disk without waiting (sync_file_range), so that a
  // sync later has less to wait for; nothing on a file system in memory. `device`: the file
  // system's (st_dev), which the answer is kept for.
  void startWriting(std::uint64_t device);
  // Closes the new file, written whole, before its commit. Returns 0 or the errno (then the
  // new file is removed).
  int closeWritten();

  // Removes the new file, when there is one.
  void discard();

 private:
  int fd_ = -1;
  int slot_ = -1;  // of holdTemporaryFile
  int directory_ = AT_FDCWD;
  std::string name_;
  std::string target_;
};

// True when `name` (the last part of a path) is a name that NewFile gives: ".recase-PID-N".
bool isNewFileName(std::string_view name);

// Removes `path`, named as NewFile names its files, when it was left by a run that ended without
// removing it (killed, or the machine stopped): a regular file of this user, whose process no
// longer runs here and which has not been written for a minute (so a run of another machine or
// container that is writing it keeps it). The parts of `path` after its first `trusted` bytes
// are opened without following links, as by openDirectoryBelow. True when removed.
bool removeStaleNewFile(const std::string& path, std::size_t trusted = std::string::npos);

// Reads the process's umask and ids once, for NewFile; to be called before threads
// that create files start (reading the umask means setting it for a moment).
void prepareReplacing();

// Makes `path`, a regular file read as `old` with the bytes `oldBytes`, hold `bytes` instead,
// by a NewFile that is not synced. `keepGoing` is asked between the steps and pieces of the
// writing; when it says no, nothing is renamed and the new file is removed. Returns 0 when
// replaced, the errno of a failure, ECANCELED when stopped, or ESTALE when the file changed
// after it was read (see NewFile::commit). No new file is left behind in any case.
int replaceFile(std::string_view path, const ReadFile& old, std::string_view oldBytes,
                std::string_view bytes, bool (*keepGoing)());

// Replacements made durable in batches, as the in-place run makes them: each file's new bytes are
// written into its NewFile, handed to the disk at once, and left waiting beside the file. Once a
// batch of them waits, one sync of their file system (syncfs) puts the bytes of all on the disk,
// and only then is each checked and renamed over its file (by any thread that adds or commits,
// so that the renames go on in parallel): after a crash a name gives the old file or the new one
// whole, never an empty one. At the end, syncDirectories() syncs the file systems once more, so
// that every directory that got a new name keeps it. Any thread may add and commit.
class ReplaceBatch {
 public:
  // Called once for each file added, with what replaceFile would return for it (0 when it was
  // replaced), on the thread that renamed or removed its new file.
  using Settled = std::function<void(int error)>;

  // For new files made by up to `workers` threads at once: the first batch holds 16 (so that the
  // first files are soon in place), each one after it twice as many, up to what the limit on
  // open files allows, at most 512.
  explicit ReplaceBatch(std::size_t workers);
  ~ReplaceBatch();  // removes the new files still waiting, settling none
  ReplaceBatch(const ReplaceBatch&) = delete;
  ReplaceBatch& operator=(const ReplaceBatch&) = delete;

  // As replaceFile for `path`, read as `old` (whose directory it takes over), but the new file
  // waits for its batch; when the batch is full, this thread syncs it. Then this thread renames
  // new files of synced batches while there are any. `settled` is called at once when the new
  // file cannot be made or written; a failed sync settles the files of its batch with its errno.
  void add(std::string_view path, ReadFile& old, std::string_view oldBytes, std::string_view bytes,
           bool (*keepGoing)(), Settled settled);
  // Puts every new file waiting in place now: synced, checked and renamed, each settled. While
  // `keepGoing` says no, the rest are removed instead (ECANCELED).
  void commit(bool (*keepGoing)());
  // The two steps of commit, for several threads to share the second: syncs the new files
  // waiting; checks and renames those synced, while there are any, at most `most` (or removes
  // them while `keepGoing` says no).
  void syncWaiting();
  void renameSynced(bool (*keepGoing)(), std::size_t most = static_cast<std::size_t>(-1));
  // Removes every new file waiting, each settled with ECANCELED.
  void discard();
  // Syncs each file system on which a new name was given since the last call, once, so that the
  // directories keep the renames.
  void syncDirectories();

 private:
  struct Waiting;
  using Batch = std::vector<std::unique_ptr<Waiting>>;
  void sync(Batch batch);

  const std::size_t size_;
  std::size_t target_;  // the size of the batch being filled: 16 first, twice as many each time
  std::mutex mutex_;    // guards waiting_, synced_ and target_
  Batch waiting_;       // written, not yet synced
  std::deque<std::unique_ptr<Waiting>> synced_;  // synced, to be checked and renamed, in order
  std::mutex fileSystemsMutex_;                  // guards renamedOn_
  std::map<std::uint64_t, FileDescriptor> renamedOn_;            // a directory of each, by device
  std::atomic<std::uint64_t> lastRenamedOn_{~std::uint64_t{0}};  // a device in renamedOn_
};

}  // namespace recase
