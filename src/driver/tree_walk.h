// The files that the path arguments of a run name, directories walked.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tree_files.h"

namespace recase {

// One file to work on, or a path that could not be taken.
struct TreeFile {
  std::string path;  // as named, or the walked directory's path and the names below it
  EntryKind kind = EntryKind::Regular;  // of the path itself (Symlink for a link named as a path)
  bool named = false;                   // named as an argument, not found by a walk
  int error = 0;               // errno when it could not be looked at or listed; 0 otherwise
  bool standardInput = false;  // the argument "-"
  // Found by a walk: how much of `path` names the walked directory as the user named it (the
  // parts after it are to be opened without following links); all of it when named.
  std::size_t trusted = std::string::npos;
  // Found by a walk: the directory it was found in, held open while there is room (see
  // SharedDirectory), so that the file is opened in it by its name alone.
  SharedDirectory directory = {};
};

// The files of `paths`, in the order of the paths; those of a directory sorted by path. A path
// that names a directory (also through a symbolic link) is walked through its subdirectories,
// never following a link (nor one that a directory below it is swapped for meanwhile), passing over
// entries whose names begin with "."; of its entries the regular files and the other
// non-directories whose names match one of `includes` are taken, links left out. Any other path is
// taken as it is; "-" is standard input. A path that cannot be looked at, and a directory that
// cannot be listed, comes with its errno at its place in the order. A file named twice, also in
// other words (through "//", "." or a linked directory), is taken once, where it comes first. With
// `leftovers`, the walked entries named as the in-place run names its new files (".recase-PID-N")
// are added there.
std::vector<TreeFile> collectFiles(std::span<const std::string> paths,
                                   std::span<const std::string> includes,
                                   std::vector<TreeFile>* leftovers = nullptr);

// As above, with the files of a walk taken when `takes` says true of them, and a directory
// walked only when it says true of it: it is given the directory the walk found the entry in
// (as the walk names it), the entry's path from the walked path named as an argument ("sub/x.pas"
// for "root/sub/x.pas"), and whether the entry is a directory.
using NameFilter = std::function<bool(const std::string& dir, std::string_view relative,
                                      std::string_view name, bool isDirectory)>;
// `listed`, when given, is told of each directory the walk lists (as the walk names it) with
// its entries, before any of them is taken, and `joinPath` below names them so.
using DirectoryListed =
    std::function<void(const std::string& dir, const std::vector<DirectoryEntry>& entries)>;
// With `emptyRoots`, the directories named in `paths` whose walk took no file (nor found one
// it could not look at) are added there.
std::vector<TreeFile> collectFiles(std::span<const std::string> paths, const NameFilter& takes,
                                   std::vector<TreeFile>* leftovers = nullptr,
                                   const DirectoryListed& listed = {},
                                   std::vector<std::string>* emptyRoots = nullptr);

// The name a walk gives the entry `name` of the directory `dir`: "./x" is "x", but "./-" stays.
std::string joinPath(std::string_view dir, std::string_view name);

// True when `path` names a directory (also through a symbolic link).
bool namesDirectory(std::string_view path);

}  // namespace recase
