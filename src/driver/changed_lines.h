// The lines that git sees changed in the work tree since a revision, for --changed-since.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "text/line_ranges.h"

namespace recase {

struct ChangedLines {
  // By each file's real path: the lines that `git diff REV` adds or changes (the work tree's
  // file against REV, so staged and unstaged changes alike); an untracked file that git does not
  // ignore is changed whole.
  std::map<std::string, std::vector<LineRange>> byRealPath;
  std::string error;  // empty, or the one line that says why there are none
};

// Asks git, run as a child process, in the work tree that holds the current directory.
ChangedLines changedLinesSince(const std::string& revision);

}  // namespace recase
