#include "text/glob_match.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace recase {
namespace {

// When `pattern` at `at` opens a set, whether `byte` is in it; `at` then moves past the "]". A
// "[" without its "]" opens no set: false, and `at` stays.
bool matchSet(std::string_view pattern, std::size_t& at, unsigned char byte, bool& isSet) {
  std::size_t i = at + 1;
  const bool negated = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
  if (negated) ++i;
  bool found = false;
  bool first = true;
  while (i < pattern.size() && (first || pattern[i] != ']')) {
    first = false;
    unsigned char low = static_cast<unsigned char>(pattern[i]);
    if (low == '\\' && i + 1 < pattern.size()) low = static_cast<unsigned char>(pattern[++i]);
    unsigned char high = low;
    if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
      high = static_cast<unsigned char>(pattern[i + 2]);
      i += 2;
    }
    if (low <= byte && byte <= high) found = true;
    ++i;
  }
  if (i >= pattern.size()) {
    isSet = false;
    return false;
  }
  isSet = true;
  at = i + 1;
  return found != negated;
}

}  // namespace

bool globMatches(std::string_view pattern, std::string_view name) {
  // One backtracking point is enough: a later "*" takes over from an earlier one, since what the
  // earlier one would have to take more can be taken by the later one as well.
  std::size_t p = 0, n = 0;
  std::size_t starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size()) {
      const char c = pattern[p];
      if (c == '*') {
        starP = ++p;
        starN = n;
        continue;
      }
      if (c == '?') {
        ++p;
        ++n;
        continue;
      }
      if (c == '[') {
        std::size_t at = p;
        bool isSet = false;
        const bool in = matchSet(pattern, at, static_cast<unsigned char>(name[n]), isSet);
        if (isSet && in) {
          p = at;
          ++n;
          continue;
        }
        if (!isSet && name[n] == '[') {
          ++p;
          ++n;
          continue;
        }
      } else {
        const std::size_t literal = c == '\\' && p + 1 < pattern.size() ? p + 1 : p;
        if (pattern[literal] == name[n]) {
          p = literal + 1;
          ++n;
          continue;
        }
      }
    }
    if (starP == std::string_view::npos) return false;
    p = starP;
    n = ++starN;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

namespace {

std::vector<std::string_view> partsOf(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t from = 0;
  for (;;) {
    const std::size_t slash = path.find('/', from);
    parts.push_back(path.substr(from, slash == std::string_view::npos ? slash : slash - from));
    if (slash == std::string_view::npos) return parts;
    from = slash + 1;
  }
}

}  // namespace

bool pathGlobMatches(std::string_view pattern, std::string_view path) {
  const std::vector<std::string_view> want = partsOf(pattern), have = partsOf(path);
  // reach[j]: the pattern's parts so far can take exactly the path's first j parts.
  std::vector<char> reach(have.size() + 1, 0), next(have.size() + 1, 0);
  reach[0] = 1;
  for (const std::string_view part : want) {
    std::fill(next.begin(), next.end(), 0);
    if (part == "**") {
      char any = 0;
      for (std::size_t j = 0; j <= have.size(); ++j)
        next[j] = any = static_cast<char>(any | reach[j]);
    } else {
      for (std::size_t j = 0; j < have.size(); ++j)
        if (reach[j] && globMatches(part, have[j])) next[j + 1] = 1;
    }
    reach.swap(next);
  }
  return reach[have.size()] != 0;
}

}  // namespace recase
