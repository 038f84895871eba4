#include "dictionary/spelling_index.h"

namespace recase {

SpellingIndex::SpellingIndex(const CompiledDictionary& dictionary) : dictionary_(&dictionary) {}

const char* SpellingIndex::find(std::string_view token) const {
  const CompiledDictionary& d = *dictionary_;
  const std::string_view found =
      lookupIdent(token, d.tables[0], d.indexes[0], d.tables[1], d.indexes[1]);
  return found.data() == token.data() ? nullptr : found.data();
}

}  // namespace recase
