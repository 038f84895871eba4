// Ranges of lines, as --lines names them and as a unified diff of git shows them changed.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace recase {

struct LineRange {
  std::size_t first = 1;  // from 1
  std::size_t last = 1;   // inclusive, at least `first`
};

// The range of "A:B" (1 <= A <= B) or "A" alone (A:A), in decimal; none for anything else.
std::optional<LineRange> parseLineRange(std::string_view text);

// Whether `line` lies in one of `ranges`.
bool inRanges(const std::vector<LineRange>& ranges, std::size_t line);

// The lines that a unified diff with no context (`git diff -U0`) adds or changes, by the path of
// the new side as the "+++ b/PATH" line names it (a name that git quotes, "\"b/...\"", is
// unquoted; a deleted file's "+++ /dev/null" names none). Each hunk "@@ -a,b +c,d @@" gives the
// lines c to c + d - 1; a hunk that only takes lines out (d = 0) gives none.
std::map<std::string, std::vector<LineRange>> changedLinesOfDiff(std::string_view diff);

}  // namespace recase
