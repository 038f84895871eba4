// Finding a file in the current directory or above it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace recase {

// The path of the first entry named `fileName` that is no directory (whether it can be read or
// not), in the current directory or the nearest directory above it, up to the root: the real
// path of that directory, "/" and `fileName`. Empty when there is none, or when the current
// directory cannot be had.
std::string findUpward(std::string_view fileName);

// The same search from the directory `start` (an absolute real path; empty: the current
// directory). Either search ends after a directory that holds an entry ".git", the root of a
// repository.
std::string findUpwardFrom(std::string_view fileName, std::string_view start);

// One step of that search in the directory whose real path is `dir`, looked at through the
// name `probe` (a shorter name of the same directory, or `dir` itself): the real path of its
// entry `fileName` when it has one that is no directory, else empty; `repositoryRoot` says
// whether the directory holds an entry ".git".
std::string fileInDirectory(std::string_view fileName, std::string_view dir, std::string_view probe,
                            bool& repositoryRoot);

// A project file read whole, or why it was not.
struct ProjectFileRead {
  std::string bytes;
  int error = 0;          // errno when it could not be opened or read; then nothing else is set
  std::string distrust;   // why it is not trusted, when it is not (then it was not read)
  bool tooLarge = false;  // longer than the limit (then it was not read either)
};

// Reads the project file `path` (no symbolic link, a regular file) of at most `limit` bytes.
// Trusted is a file that no other user than its owner may write and whose owner is the user
// the program runs as or root, or, when another user owns it, whose directory only its owner
// may write too: a file that others may write, or another user's in a directory that others
// may write (as one planted in /tmp), is not. A FIFO or a device is never waited on.
ProjectFileRead readProjectFile(const std::string& path, std::size_t limit);

}  // namespace recase
