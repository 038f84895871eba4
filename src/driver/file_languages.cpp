#include "driver/file_languages.h"

#include <utility>

#include "text/byte_class.h"
#include "text/glob_match.h"

namespace recase {

LanguageChoice::LanguageChoice(std::vector<LanguageRule> rules, std::string fallback)
    : rules_(std::move(rules)), fallback_(std::move(fallback)) {
  // Both sides in capitals: the patterns match in any letter case.
  for (LanguageRule& rule : rules_) rule.glob = upperCase(rule.glob);
}

const LanguageRule* LanguageChoice::ruleFor(std::string_view name) const {
  const std::string upper = upperCase(name);
  for (const LanguageRule& rule : rules_)
    if (globMatches(rule.glob, upper)) return &rule;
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
