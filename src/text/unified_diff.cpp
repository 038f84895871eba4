#include "text/unified_diff.h"

#include <algorithm>
#include <vector>

namespace recase {
namespace {

// The most changes the shortest-script search looks for before it gives the plain script.
constexpr std::ptrdiff_t kMaxSearchedChanges = 400;

enum class Edit : char { Keep, Remove, Add };

std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t lf = text.find('\n', start);
    const std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

// Line k against line k: each run of differing lines is its removals, then its additions.
void pairLines(const std::string_view* a, const std::string_view* b, std::size_t n,
               std::vector<Edit>& edits) {
  std::size_t i = 0;
  while (i < n) {
    if (a[i] == b[i]) {
      edits.push_back(Edit::Keep);
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < n && a[end] != b[end]) ++end;
    edits.insert(edits.end(), end - i, Edit::Remove);
    edits.insert(edits.end(), end - i, Edit::Add);
    i = end;
  }
}

// The shortest edit script of a into b by the greedy search over diagonals: false when it needs
// more than kMaxSearchedChanges changes.
bool shortestScript(const std::string_view* a, std::ptrdiff_t n, const std::string_view* b,
                    std::ptrdiff_t m, std::vector<Edit>& edits) {
  const std::ptrdiff_t maxD = std::min<std::ptrdiff_t>(kMaxSearchedChanges, n + m);
  const std::ptrdiff_t offset = maxD + 1;
  std::vector<std::ptrdiff_t> v(static_cast<std::size_t>(2 * maxD + 3), 0);
  std::vector<std::vector<std::ptrdiff_t>> trace;
  auto at = [offset](std::vector<std::ptrdiff_t>& row, std::ptrdiff_t k) -> std::ptrdiff_t& {
    return row[static_cast<std::size_t>(k + offset)];
  };
  std::ptrdiff_t found = -1;
  for (std::ptrdiff_t d = 0; d <= maxD && found < 0; ++d) {
    trace.push_back(v);
    for (std::ptrdiff_t k = -d; k <= d; k += 2) {
      std::ptrdiff_t x =
          (k == -d || (k != d && at(v, k - 1) < at(v, k + 1))) ? at(v, k + 1) : at(v, k - 1) + 1;
      std::ptrdiff_t y = x - k;
      while (x < n && y < m && a[x] == b[y]) ++x, ++y;
      at(v, k) = x;
      if (x >= n && y >= m) {
        found = d;
        break;
      }
    }
  }
  if (found < 0) return false;
  std::vector<Edit> reversed;
  std::ptrdiff_t x = n, y = m;
  for (std::ptrdiff_t d = found; d >= 0; --d) {
    std::vector<std::ptrdiff_t>& row = trace[static_cast<std::size_t>(d)];
    const std::ptrdiff_t k = x - y;
    const std::ptrdiff_t prevK =
        (k == -d || (k != d && at(row, k - 1) < at(row, k + 1))) ? k + 1 : k - 1;
    const std::ptrdiff_t prevX = at(row, prevK);
    const std::ptrdiff_t prevY = prevX - prevK;
    while (x > prevX && y > prevY) {
      reversed.push_back(Edit::Keep);
      --x, --y;
    }
    if (d > 0) reversed.push_back(x == prevX ? Edit::Add : Edit::Remove);
    x = prevX;
    y = prevY;
  }
  edits.insert(edits.end(), reversed.rbegin(), reversed.rend());
  return true;
}

void appendLine(std::string& out, char mark, std::string_view line) {
  out += mark;
  out += line;
  if (line.empty() || line.back() != '\n') out += "\n\\ No newline at end of file\n";
}

void appendRange(std::string& out, std::size_t first, std::size_t count) {
  // An empty range names the line before it, as diff writes it.
  out += std::to_string(count == 0 ? first : first + 1);
  out += ',';
  out += std::to_string(count);
}

// `prefix` and `name` as a file line of the diff names them, written as git writes them so that
// patch and git apply read them back: in double quotes with C escapes when the name holds a
// quote, a backslash, a control byte or a byte above 0x7F; else as they are, with a tab after a
// name that holds a space (the tools end a plain name at the first blank before a tab). An
// absolute name loses its leading "/", as git gives it: "a//x" is an invalid path to git apply.
bool needsQuotes(unsigned char c) { return c == '"' || c == '\\' || c < 0x20 || c >= 0x7F; }

// `prefix` and `name` in double quotes with C escapes, as git quotes a name.
std::string quotedName(std::string_view prefix, std::string_view name) {
  std::string quoted = "\"" + std::string(prefix);
  for (const char byte : name) {
    const auto c = static_cast<unsigned char>(byte);
    if (!needsQuotes(c)) {
      quoted += byte;
      continue;
    }
    // The bytes with a letter escape, and their letters; the others in three octal digits.
    static constexpr std::string_view kEscaped = "\"\\\a\b\t\n\v\f\r", kLetters = "\"\\abtnvfr";
    quoted += '\\';
    if (const std::size_t k = kEscaped.find(byte); k != std::string_view::npos) {
      quoted += kLetters[k];
    } else {
      quoted += static_cast<char>('0' + (c >> 6));
      quoted += static_cast<char>('0' + ((c >> 3) & 7));
      quoted += static_cast<char>('0' + (c & 7));
    }
  }
  return quoted + '"';
}

std::string fileLineName(std::string_view prefix, std::string_view name) {
  while (name.starts_with('/')) name.remove_prefix(1);
  if (std::none_of(name.begin(), name.end(), needsQuotes)) {
    std::string plain = std::string(prefix) + std::string(name);
    if (name.find(' ') != std::string_view::npos) plain += '\t';
    return plain;
  }
  return quotedName(prefix, name);
}

}  // namespace

std::string unifiedDiff(std::string_view name, std::string_view oldText, std::string_view newText,
                        std::size_t context) {
  if (oldText == newText) return {};
  const std::vector<std::string_view> a = linesOf(oldText);
  const std::vector<std::string_view> b = linesOf(newText);
  std::size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  std::size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head &&
         a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
    ++tail;
  const std::size_t n = a.size() - head - tail, m = b.size() - head - tail;
  std::vector<Edit> edits(head, Edit::Keep);
  if (n == m) {
    pairLines(a.data() + head, b.data() + head, n, edits);
  } else if (!shortestScript(a.data() + head, static_cast<std::ptrdiff_t>(n), b.data() + head,
                             static_cast<std::ptrdiff_t>(m), edits)) {
    edits.insert(edits.end(), n, Edit::Remove);
    edits.insert(edits.end(), m, Edit::Add);
  }
  edits.insert(edits.end(), tail, Edit::Keep);

  std::string out = "--- " + fileLineName("a/", name) + "\n+++ " + fileLineName("b/", name) + "\n";
  // Hunks: the changes with `context` kept lines around them; two changes with at most twice
  // that many kept lines between them share a hunk.
  std::size_t e = 0, oldLine = 0, newLine = 0;  // the edit and the lines before it
  while (e < edits.size()) {
    if (edits[e] == Edit::Keep) {
      ++e, ++oldLine, ++newLine;
      continue;
    }
    const std::size_t lead = std::min({context, oldLine, e});
    std::size_t first = e - lead;
    std::size_t last = e;  // one past the hunk's last change
    for (std::size_t i = e; i < edits.size(); ++i) {
      if (edits[i] != Edit::Keep) {
        last = i + 1;
      } else if (i - last >= 2 * context) {
        break;
      }
    }
    const std::size_t end = std::min(edits.size(), last + context);
    std::size_t oldCount = 0, newCount = 0;
    for (std::size_t i = first; i < end; ++i) {
      if (edits[i] != Edit::Add) ++oldCount;
      if (edits[i] != Edit::Remove) ++newCount;
    }
    const std::size_t oldFirst = oldLine - lead, newFirst = newLine - lead;
    out += "@@ -";
    appendRange(out, oldFirst, oldCount);
    out += " +";
    appendRange(out, newFirst, newCount);
    out += " @@\n";
    std::size_t i = oldFirst, j = newFirst;
    for (std::size_t k = first; k < end; ++k) {
      switch (edits[k]) {
        case Edit::Keep:
          appendLine(out, ' ', a[i++]);
          ++j;
          break;
        case Edit::Remove:
          appendLine(out, '-', a[i++]);
          break;
        case Edit::Add:
          appendLine(out, '+', b[j++]);
          break;
      }
    }
    e = end;
    oldLine = i;
    newLine = j;
  }
  return out;
}

std::string shownName(std::string_view name) {
  const bool control = std::any_of(name.begin(), name.end(), [](char byte) {
    const auto c = static_cast<unsigned char>(byte);
    return c < 0x20 || c == 0x7F;
  });
  if (!control && !name.starts_with('"')) return std::string(name);
  return quotedName("", name);
}

}  // namespace recase
