/*
 * Runs git four times, each step resting on the one before: the work tree's root, the revision as
 * a commit, the diff against it, then the untracked files. Paths from the last two are joined to
 * the root's real path to make the keys. The first failure ends the work with one line in `error`,
 * and the map counts only when that is empty.
 */
#include "driver/changed_lines.h"

#include <cerrno>
#include <limits>

#include "platform/subprocess.h"

namespace recase {
namespace {

// Text without a newline is taken whole, as find then gives npos.
std::string firstLine(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  return line.empty() ? "git failed" : line;
}

}  // namespace

ChangedLines changedLinesSince(const std::string& revision) {
  ChangedLines changed;
  const ProcessResult top = runProcess({"git", "rev-parse", "--show-toplevel"});
  if (top.startError != 0) {
    changed.error = top.startError == ENOENT ? "--changed-since needs git, and there is none"
                                             : "--changed-since: git cannot be started";
    return changed;
  }
  if (top.status != 0) {
    changed.error = "--changed-since works in a git work tree: " + firstLine(top.errors);
    return changed;
  }
  const std::string root = realPath(top.output.substr(0, top.output.find('\n')));
  if (root.empty()) {
    changed.error = "--changed-since: the work tree's folder cannot be found";
    return changed;
  }
  // "^{commit}" follows a tag to its commit and fails for what leads to none, such as a blob.
  const ProcessResult known = runProcess({"git", "-C", root, "rev-parse", "--verify", "--quiet",
                                          "--end-of-options", revision + "^{commit}"});
  if (known.status != 0) {
    changed.error = "--changed-since: no revision '" + revision + "' in " + root;
    return changed;
  }
  // The revision as git resolved it, so that no word of the diff's command line is read as an
  // option or a path.
  const std::string commit = known.output.substr(0, known.output.find('\n'));
  // With no second revision git compares against the work tree; -U0 leaves out context lines,
  // which would otherwise count as changed.
  const ProcessResult diff =
      runProcess({"git", "-C", root, "-c", "core.quotePath=false", "diff", "-U0", "--no-color",
                  "--no-ext-diff", "--no-textconv", "--no-renames", commit, "--"});
  if (diff.status != 0) {
    changed.error = "--changed-since: " + firstLine(diff.errors);
    return changed;
  }
  for (auto& [path, ranges] : changedLinesOfDiff(diff.output))
    changed.byRealPath[root + "/" + path] = std::move(ranges);
  // A diff leaves out untracked files. With -z each path ends in a zero byte and is never quoted.
  const ProcessResult others =
      runProcess({"git", "-C", root, "ls-files", "-z", "--others", "--exclude-standard"});
  if (others.status != 0) {
    changed.error = "--changed-since: " + firstLine(others.errors);
    return changed;
  }
  for (std::size_t at = 0; at < others.output.size();) {
    const std::size_t end = others.output.find('\0', at);
    const std::string path = others.output.substr(at, end - at);
    changed.byRealPath[root + "/" + path] = {{1, std::numeric_limits<std::size_t>::max()}};
    // Without a final zero byte `end` is npos, and end + 1 would wrap to 0 and start over.
    at = end == std::string::npos ? others.output.size() : end + 1;
  }
  return changed;
}

}  // namespace recase
