// The languages whose dictionaries ship with the program, and the files a run on a directory
// takes with each. The one list is dictionaries/languages.txt; the build makes the table from it.
#pragma once

#include <span>
#include <string_view>

namespace recase {

struct ShippedLanguage {
  std::string_view name;                    // "pascal", "sql", ...
  std::span<const std::string_view> globs;  // file names, in small letters: "*.pas", "*.pp"
  // Whether these names take the language in a run that did not choose it (false: only -P or a
  // --language rule chooses it, and then a directory gives these names).
  bool byDefault;
};

// The shipped languages in the list's order, never empty. The first is the default dictionary,
// which lies next to the program under the program's own name; each other one lies there as
// `name`. Valid for the whole run.
std::span<const ShippedLanguage> shippedLanguages();

}  // namespace recase
