#include "text/text_search.h"

#include "text/byte_class.h"

namespace recase {

std::size_t findText(std::string_view pattern, std::string_view text) {
  if (text.empty()) return 0;
  if (pattern.empty()) return 1;
  const std::size_t index = text.find(pattern);
  return index == std::string_view::npos ? 0 : index + 1;
}

std::size_t findTextDbcs(std::string_view pattern, std::string_view text) {
  if (text.empty()) return 0;
  if (pattern.empty()) return 1;
  // Only character starts are tried: a lead byte takes the byte after it along, so the trail
  // byte of a double-byte character is never the start of a match. A lead byte in the last
  // place steps past the end, which ends the walk as well.
  std::size_t index = 0;
  while (index < text.size()) {
    if (text[index] == pattern[0] && text.size() - index >= pattern.size() &&
        text.substr(index, pattern.size()) == pattern)
      return index + 1;
    index += isLeadByte(text[index]) ? 2 : 1;
  }
  return 0;
}

}  // namespace recase
