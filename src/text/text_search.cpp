#include "text/text_search.h"

#include <cstring>

#include "text/byte_class.h"

namespace recase {

std::size_t findFrom(std::string_view pattern, std::string_view text, std::size_t from) {
  const char* begin = text.data();
  const std::size_t size = text.size();
  while (from < size && size - from >= pattern.size()) {
    const void* hit = std::memchr(begin + from, pattern[0], size - from - pattern.size() + 1);
    if (!hit) break;
    const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - begin);
    std::size_t k = 1;  // patterns are markers, short: byte by byte beats a call
    while (k < pattern.size() && begin[at + k] == pattern[k]) ++k;
    if (k == pattern.size()) return at;
    from = at + 1;
  }
  return std::string_view::npos;
}

std::size_t findText(std::string_view pattern, std::string_view text) {
  if (text.empty()) return std::string_view::npos;
  if (pattern.empty()) return 0;
  return findFrom(pattern, text, 0);
}

std::size_t findTextDbcs(std::string_view pattern, std::string_view text) {
  if (text.empty()) return std::string_view::npos;
  if (pattern.empty()) return 0;
  // Only character starts are tried: a lead byte takes the byte after it along, so the trail
  // byte of a double-byte character is never the start of a match. Rather than walking byte by
  // byte, the search jumps to each place that holds the pattern's first byte and asks whether
  // the walk from the start would stand there. `walk` is a place the walk stands on. Before a
  // candidate, a run of lead bytes reaches back to a byte that is no lead byte, which the walk
  // steps past onto the run's first byte, or to `walk` itself; from there the walk takes the
  // run's bytes two at a time, so it stands on the candidate when the run before it is even.
  const char* begin = text.data();
  const std::size_t size = text.size();
  std::size_t walk = 0;
  while (walk < size) {
    const void* hit = std::memchr(begin + walk, pattern[0], size - walk);
    if (!hit) return std::string_view::npos;
    const auto candidate = static_cast<std::size_t>(static_cast<const char*>(hit) - begin);
    std::size_t runStart = candidate;
    while (runStart > walk && isLeadByte(begin[runStart - 1])) --runStart;
    if ((candidate - runStart) % 2 == 1) {
      walk = candidate + 1;  // the byte before is a lead byte that the walk stands on
      continue;
    }
    if (size - candidate >= pattern.size() &&
        std::memcmp(begin + candidate, pattern.data(), pattern.size()) == 0)
      return candidate;
    walk = candidate + (isLeadByte(begin[candidate]) ? 2 : 1);
  }
  return std::string_view::npos;
}

}  // namespace recase
