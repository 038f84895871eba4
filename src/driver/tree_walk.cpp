#include "driver/tree_walk.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "platform/replace_file.h"
#include "text/glob_match.h"

namespace recase {
namespace {

// The files below directory `root`, sorted by path. The directories still to list are kept on a
// stack, so a deep tree takes no deep recursion.
void walkDirectory(const std::string& root, const NameFilter& takes, std::vector<TreeFile>& files,
                   std::vector<TreeFile>* leftovers, const DirectoryListed& listed) {
  // The root as the user named it; each directory below it, and each file, is then opened
  // without following a link.
  const std::size_t trusted = root == "." ? 0 : root.size();
  // A directory still to list: its path, and its parent held open with its name there, so that
  // it is opened in its parent (while there is room to hold them; else by its path).
  struct Pending {
    std::string path;
    SharedDirectory parent;
    std::string name;
  };
  std::vector<TreeFile> found;
  std::vector<Pending> pending;
  pending.push_back({root, {}, {}});
  std::vector<DirectoryEntry> entries;
  std::string relative;
  while (!pending.empty()) {
    Pending next = std::move(pending.back());
    pending.pop_back();
    const std::string& dir = next.path;
    entries.clear();
    SharedDirectory held;
    const int error =
        next.parent.get() >= 0
            ? listSubdirectory(next.parent, next.name, entries, &held)
            : listDirectory(dir, entries, dir == root ? std::string::npos : trusted, &held);
    next.parent = {};
    if (error != 0) {
      found.push_back({dir, EntryKind::Directory, false, error, false});
      continue;
    }
    if (listed) listed(dir, entries);
    for (const DirectoryEntry& entry : entries) {
      if (entry.name.starts_with('.')) {
        if (leftovers != nullptr && entry.kind == EntryKind::Regular && isNewFileName(entry.name))
          leftovers->push_back({joinPath(dir, entry.name), entry.kind, false, 0, false, trusted});
        continue;
      }
      // The entry's path below the root: the directory's below it, then the name.
      // (joinPath names the entries of "." without "./").
      if (dir == root) {
        relative.clear();
      } else if (root == ".") {
        relative = dir;
      } else {
        relative = dir.substr(root.size() + (root.ends_with('/') ? 0 : 1));
      }
      if (!relative.empty() && relative.back() != '/') relative += '/';
      relative += entry.name;
      if (entry.kind == EntryKind::Directory) {
        if (takes(dir, relative, entry.name, true))
          pending.push_back({joinPath(dir, entry.name), held, entry.name});
      } else if (entry.kind != EntryKind::Symlink && takes(dir, relative, entry.name, false)) {
        found.push_back({joinPath(dir, entry.name), entry.kind, false, 0, false, trusted, held});
      }
    }
  }
  std::sort(found.begin(), found.end(),
            [](const TreeFile& a, const TreeFile& b) { return a.path < b.path; });
  files.insert(files.end(), std::make_move_iterator(found.begin()),
               std::make_move_iterator(found.end()));
}

}  // namespace

std::string joinPath(std::string_view dir, std::string_view name) {
  // "./x" is named as "x", but "./-" stays so: "-" alone would be standard input.
  if (dir == "." && name != "-") return std::string(name);
  std::string path(dir);
  if (!path.ends_with('/')) path += '/';
  path += name;
  return path;
}

bool namesDirectory(std::string_view path) {
  return path != "-" && entryFacts(path, true).kind == EntryKind::Directory;
}

std::vector<TreeFile> collectFiles(std::span<const std::string> paths,
                                   std::span<const std::string> includes,
                                   std::vector<TreeFile>* leftovers) {
  return collectFiles(
      paths,
      [includes](const std::string&, std::string_view, std::string_view name, bool isDirectory) {
        if (isDirectory) return true;
        return std::any_of(includes.begin(), includes.end(), [name](const std::string& pattern) {
          return globMatches(pattern, name);
        });
      },
      leftovers);
}

std::vector<TreeFile> collectFiles(std::span<const std::string> paths, const NameFilter& takes,
                                   std::vector<TreeFile>* leftovers, const DirectoryListed& listed,
                                   std::vector<std::string>* emptyRoots) {
  std::vector<TreeFile> files;
  for (const std::string& path : paths) {
    if (path == "-") {
      files.push_back({path, EntryKind::Other, true, 0, true});
      continue;
    }
    if (namesDirectory(path)) {
      const std::size_t before = files.size();
      walkDirectory(path, takes, files, leftovers, listed);
      if (emptyRoots != nullptr && files.size() == before) emptyRoots->push_back(path);
      continue;
    }
    const EntryFacts facts = entryFacts(path, false);
    files.push_back(
        {path, facts.kind, true, facts.kind == EntryKind::Missing ? facts.error : 0, false});
  }
  // The same path twice would be converted twice at once.
  std::unordered_set<std::string> seen;
  std::erase_if(files, [&seen](const TreeFile& file) {
    return !file.standardInput && !seen.insert(file.path).second;
  });
  // So would one file named in other words ("a//x.pas", "./a/x.pas", through a linked
  // directory), which only more than one path can do: a file is known by its directory's real
  // path and its name (so that the other names of a hard link stay apart).
  if (paths.size() > 1) {
    std::unordered_map<std::string, std::string> realDirs;
    seen.clear();
    std::erase_if(files, [&](const TreeFile& file) {
      if (file.standardInput) return false;
      const std::size_t slash = file.path.rfind('/');
      const std::string dir = slash == std::string::npos ? "" : file.path.substr(0, slash + 1);
      auto known = realDirs.find(dir);
      if (known == realDirs.end()) known = realDirs.emplace(dir, realDirectory(dir)).first;
      if (known->second.empty()) return !seen.insert(file.path).second;
      return !seen.insert(known->second + "/" + file.path.substr(dir.size())).second;
    });
  }
  return files;
}

}  // namespace recase
