// The dictionary of each file of a run on paths, chosen by the file's name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace recase {

// Files whose base names match `glob`, in any letter case, take the compiled dictionary
// `compiledName`.
struct LanguageRule {
  std::string glob;
  std::string compiledName;
};

class LanguageChoice {
 public:
  // `rules` in the order of their weight, the first that matches wins; `fallback` is the
  // compiled dictionary of a file that none takes ("" for none).
  LanguageChoice(std::vector<LanguageRule> rules, std::string fallback);

  // The compiled dictionary for the file `path`, or empty when no rule takes it and there is no
  // fallback. Valid while this object lives.
  const std::string& dictionaryFor(std::string_view path) const;

  // True when a rule takes the base name `name`.
  bool takesName(std::string_view name) const;

 private:
  const LanguageRule* ruleFor(std::string_view name) const;

  std::vector<LanguageRule> rules_;  // globs in capitals
  // For each rule whose glob is "*" and then bytes that stand for themselves ("*.PAS"), those
  // bytes, which end every name it matches; else empty.
  std::vector<std::string> endings_;
  std::string fallback_;
};

}  // namespace recase
