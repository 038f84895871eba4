/*
 * Turns a file's base name into a compiled dictionary by going through the rules in order until
 * one matches. The constructor sorts out the globs that only ask for an ending, so that lookups
 * compare bytes for those and call the general matcher for the rest.
 */
#include "driver/file_languages.h"

#include <algorithm>
#include <utility>

#include "text/byte_class.h"
#include "text/glob_match.h"

namespace recase {

LanguageChoice::LanguageChoice(std::vector<LanguageRule> rules, std::string fallback)
    : rules_(std::move(rules)), fallback_(std::move(fallback)) {
  // Both sides in capitals: the patterns match in any letter case.
  for (LanguageRule& rule : rules_) {
    rule.glob = upperCase(rule.glob);
    const std::string_view glob = rule.glob;
    const bool ending = glob.size() > 1 && glob.front() == '*' &&
                        glob.find_first_of("*?[\\", 1) == std::string_view::npos;
    // "*.pas" gives ".PAS"; "*" and "*.p?s" give an empty string, pushed all the same so that
    // endings_[r] belongs to rules_[r].
    endings_.push_back(ending ? std::string(glob.substr(1)) : std::string());
  }
}

const LanguageRule* LanguageChoice::ruleFor(std::string_view name) const {
  // Most rules only ask for an ending ("*.PAS"): those are matched without a copy of the name.
  std::string upper;
  for (std::size_t r = 0; r < rules_.size(); ++r) {
    const std::string& ending = endings_[r];
    if (!ending.empty()) {
      // A shorter name would make the subtraction below wrap around.
      if (name.size() < ending.size()) continue;
      const std::string_view tail = name.substr(name.size() - ending.size());
      if (std::equal(tail.begin(), tail.end(), ending.begin(),
                     [](char a, char b) { return upperCaseByte(a) == b; }))
        return &rules_[r];
      continue;
    }
    // Made at most once for a non-empty name, when the first general glob is reached.
    if (upper.empty()) upper = upperCase(name);
    if (globMatches(rules_[r].glob, upper)) return &rules_[r];
  }
  return nullptr;
}

const std::string& LanguageChoice::dictionaryFor(std::string_view path) const {
  const std::size_t slash = path.rfind('/');
  const LanguageRule* rule =
      ruleFor(slash == std::string_view::npos ? path : path.substr(slash + 1));
  return rule != nullptr ? rule->compiledName : fallback_;
}

bool LanguageChoice::takesName(std::string_view name) const { return ruleFor(name) != nullptr; }

}  // namespace recase
