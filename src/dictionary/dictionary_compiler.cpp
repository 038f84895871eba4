#include "dictionary/dictionary_compiler.h"

namespace recase {

std::optional<CommentPair> splitCommentPair(std::string_view) { return std::nullopt; }

bool isIdentLine(std::string_view) { return false; }

std::string compileDictionaries(std::string_view, const std::array<std::string, 2>&,
                                std::string_view, std::string_view) {
  return "the make run is not yet built";
}

}  // namespace recase
