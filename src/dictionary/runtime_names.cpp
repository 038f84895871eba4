/*
 * Turns one run-time-name line into a rule: the prefix is tested first, then the remainder is cut
 * into fields at single spaces. The number and form of the fields choose the kind of rule: a lone
 * identifier fills afterWord, two or more fields fill opening and closing. The text is copied into
 * the rule, so the line need not outlive it.
 */
#include "dictionary/runtime_names.h"

#include <algorithm>

#include "dictionary/ident_table.h"
#include "text/byte_class.h"

namespace recase {
namespace {

constexpr std::string_view kRuntimeNamesWord = " runtime-names";

bool isWord(std::string_view text) {
  return !text.empty() && text.size() <= kMaxIdentBytes &&
         std::all_of(text.begin(), text.end(), [](char c) { return isIdentByte(c); });
}

}  // namespace

bool isRuntimeNamesLine(std::string_view line) {
  return line.starts_with(kRuntimeNamesWord) &&
         (line.size() == kRuntimeNamesWord.size() || line[kRuntimeNamesWord.size()] == ' ');
}

std::string parseRuntimeNamesLine(std::string_view line, RuntimeNameRule& rule) {
  rule = RuntimeNameRule{};
  constexpr std::string_view kForm =
      "\"runtime-names\" takes a word, or opening texts and a closing text, one space before each";
  if (!isRuntimeNamesLine(line)) return "a run-time-name line begins with \" runtime-names\"";
  std::vector<std::string_view> fields;
  std::string_view rest = line.substr(kRuntimeNamesWord.size());
  while (!rest.empty()) {
    rest.remove_prefix(1);  // the space
    const std::size_t next = rest.find(' ');
    const std::string_view field = rest.substr(0, next);
    if (field.empty()) return std::string(kForm);
    fields.push_back(field);
    // The space found stays at the front of rest for the next round to remove, so a space at the
    // line's end yields an empty field and is refused.
    rest = next == std::string_view::npos ? std::string_view{} : rest.substr(next);
  }
  if (fields.size() == 1 && isWord(fields[0])) {
    for (const char c : fields[0]) rule.afterWord += static_cast<char>(upperCaseByte(c));
    return {};
  }
  if (fields.size() < 2) return std::string(kForm);
  rule.opening.assign(fields.begin(), fields.end() - 1);
  rule.closing = fields.back();
  return {};
}

}  // namespace recase
