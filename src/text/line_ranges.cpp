/*
 * Turns text into line ranges in two ways: from a typed range, and from a git diff read line by
 * line in one pass. The diff reader keeps two pieces of state between lines: the list of the file
 * now being described, and how many content lines the current hunk still owes on each side. While
 * any are owed, a line is taken as content first, and headers are looked for only once it is not.
 * Both ways read their numbers through numberOf, which refuses rather than guesses.
 */
#include "text/line_ranges.h"

#include <charconv>
#include <utility>

namespace recase {
namespace {

// A decimal number that takes all of `text`.
std::optional<std::size_t> numberOf(std::string_view text) {
  std::size_t value = 0;
  if (text.empty() || text.front() == '+') return std::nullopt;
  const std::from_chars_result r = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number too large for size_t sets ec, and a stray byte leaves ptr short of the end: for
  // "1:2:3" the second half is "2:3", which stops at the ":" and is refused.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// The name of a "+++ " line, without its "b/": git writes names with unusual bytes in C quotes.
std::optional<std::string> newSideName(std::string_view name) {
  std::string plain;
  if (!name.empty() && name.front() == '"') {
    for (std::size_t i = 1; i < name.size(); ++i) {
      const char c = name[i];
      if (c == '"') break;
      if (c != '\\' || i + 1 >= name.size()) {
        plain += c;
        continue;
      }
      const char e = name[++i];
      if (e >= '0' && e <= '7' && i + 2 < name.size()) {
        // Three octal digits make one byte: "\303" gives 3 * 64 + 0 * 8 + 3 = 195, which is 0xC3.
        plain +=
            static_cast<char>(((e - '0') << 6) | ((name[i + 1] - '0') << 3) | (name[i + 2] - '0'));
        i += 2;
      } else {
        // The two strings run in parallel, so "t" at index 2 gives the tab at index 2. An escaped
        // quote or backslash is not in the list and stands for itself.
        const std::string_view from = "abtnvfr", to = "\a\b\t\n\v\f\r";
        const std::size_t k = from.find(e);
        plain += k == std::string_view::npos ? e : to[k];
      }
    }
  } else {
    // A name with a space ends with a tab, for patch's sake.
    plain = name.ends_with('\t') ? name.substr(0, name.size() - 1) : name;
  }
  // Tested after unquoting, so that quoted and plain names are held to the same prefix.
  if (!plain.starts_with("b/")) return std::nullopt;  // "/dev/null": the file is gone
  return plain.substr(2);
}

}  // namespace

std::optional<LineRange> parseLineRange(std::string_view text) {
  const std::size_t colon = text.find(':');
  // Without a colon, find gives npos and substr takes the whole text, so "5" becomes both ends.
  const std::optional<std::size_t> first = numberOf(text.substr(0, colon));
  const std::optional<std::size_t> last =
      colon == std::string_view::npos ? first : numberOf(text.substr(colon + 1));
  if (!first || !last || *first < 1 || *last < *first) return std::nullopt;
  return LineRange{*first, *last};
}

// The ranges may overlap or come in any order, since they are tried one by one; an empty list
// holds no line.
bool inRanges(const std::vector<LineRange>& ranges, std::size_t line) {
  for (const LineRange& range : ranges)
    if (line >= range.first && line <= range.last) return true;
  return false;
}

std::map<std::string, std::vector<LineRange>> changedLinesOfDiff(std::string_view diff) {
  std::map<std::string, std::vector<LineRange>> changed;
  // Points into the map. This stays valid while other names are added, because std::map does not
  // move its elements on insertion. Null means that hunks are counted but not recorded.
  std::vector<LineRange>* current = nullptr;
  // The lines of the hunk still to come, on each side: they are content, whatever they hold.
  std::size_t oldLeft = 0, newLeft = 0;
  while (!diff.empty()) {
    const std::size_t end = diff.find('\n');
    const std::string_view line = diff.substr(0, end);
    diff.remove_prefix(end == std::string_view::npos ? diff.size() : end + 1);
    if (oldLeft > 0 || newLeft > 0) {
      if (line.starts_with("-") && oldLeft > 0) {
        --oldLeft;
      } else if (line.starts_with("+") && newLeft > 0) {
        --newLeft;
      } else if (line.starts_with(" ")) {
        // Subtracting the comparison takes away 1 or 0, so a side already at zero does not wrap
        // around to a huge count.
        oldLeft -= oldLeft > 0;
        newLeft -= newLeft > 0;
      } else if (!line.starts_with("\\")) {
        oldLeft = newLeft = 0;  // a hunk shorter than its header said: read on as headers
      }
      if (oldLeft > 0 || newLeft > 0 || line.starts_with("\\")) continue;
      // The line that brings both counts to zero is still content. An added line "++ b/x" appears
      // as "+++ b/x" and, as the last of its hunk, would otherwise be taken for a file name.
      if (line.starts_with("-") || line.starts_with("+") || line.starts_with(" ")) continue;
    }
    if (line.starts_with("diff ")) {
      current = nullptr;
    } else if (line.starts_with("+++ ")) {
      const std::optional<std::string> name = newSideName(line.substr(4));
      // The lookup creates the entry at once, so a file whose hunks only remove lines is in the
      // result with an empty list.
      current = name ? &changed[*name] : nullptr;
    } else if (line.starts_with("@@ ")) {
      // "@@ -a[,b] +c[,d] @@"
      const std::size_t plus = line.find(" +");
      const std::size_t stop = line.find(' ', plus == std::string_view::npos ? 0 : plus + 2);
      if (plus == std::string_view::npos || stop == std::string_view::npos) continue;
      const auto side = [&](std::string_view range) {
        const std::size_t comma = range.find(',');
        const std::optional<std::size_t> first = numberOf(range.substr(0, comma));
        const std::optional<std::size_t> count = comma == std::string_view::npos
                                                     ? std::optional<std::size_t>(1)
                                                     : numberOf(range.substr(comma + 1));
        return std::make_pair(first.value_or(0), count.value_or(0));
      };
      const auto [oldFirst, oldCount] = side(line.substr(4, plus - 4));
      const auto [newFirst, newCount] = side(line.substr(plus + 2, stop - plus - 2));
      // Set even when no file is current, so that the removed lines of a deleted file are still
      // passed over as content.
      oldLeft = oldCount;
      newLeft = newCount;
      // "+6,3" gives 6 to 6 + 3 - 1 = 8; with a count of 0 the subtraction would put the end
      // before the start.
      if (current != nullptr && newFirst > 0 && newCount > 0)
        current->push_back({newFirst, newFirst + newCount - 1});
    }
  }
  return changed;
}

}  // namespace recase
