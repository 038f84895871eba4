// The findings that respell a name the program keeps at run time, where it is declared: as the
// dictionary's run-time-name lines say (dictionary/runtime_names.h).
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "convert/code_identifiers.h"
#include "convert/findings.h"
#include "dictionary/compiled_dictionary.h"

namespace recase {

// Looks at the identifier tokens of code text around each finding; the text between two of them
// counts without its regions (found there by the comment pairs' markers). The dictionary must
// outlive the finder; one finder may serve several threads at once.
class RuntimeNameFinder {
 public:
  RuntimeNameFinder(const CompiledDictionary& dictionary, ScanMode mode, TextMode textMode);

  // The places in `findings` (those of `text`, a whole file, in offset order) of the findings
  // whose token a run-time-name rule declares. Time is linear in the text's size.
  std::vector<std::size_t> find(std::string_view text, const std::vector<Finding>& findings) const;

 private:
  const CompiledDictionary& dictionary_;
  CodeIdentifiers identifiers_;
};

}  // namespace recase
