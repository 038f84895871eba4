/*
 * Upper-cases a copy of the text through the shared byte table.
 */
#include "text/byte_class.h"

namespace recase {

std::string upperCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = upperCaseByte(c);
  return result;
}

}  // namespace recase
