#include "dictionary/compiled_dictionary.h"

#include "platform/fatal.h"

namespace recase {

void writeCompiledDictionary(std::string_view, const CompiledDictionary&, std::string_view) {}

DictionaryLoad readCompiledDictionary(std::string_view name) {
  DictionaryLoad load;
  load.refusal = std::string(name) + ": the conversion run is not yet built";
  return load;
}

}  // namespace recase
