// The lookup that the conversion makes for every identifier token.
#pragma once

#include <string_view>

#include "dictionary/compiled_dictionary.h"

namespace recase {

// Answers lookupIdent for a dictionary in time that does not grow with its tables. The
// dictionary must outlive the index.
class SpellingIndex {
 public:
  explicit SpellingIndex(const CompiledDictionary& dictionary);

  // The spelling for `token`, or nullptr when the dictionaries have none; a spelling has the
  // token's length.
  const char* find(std::string_view token) const;

 private:
  const CompiledDictionary* dictionary_;
};

}  // namespace recase
