#include "text/path.h"

#include "text/byte_class.h"

namespace recase {

PathParts splitPath(std::string_view path) {
  // The directory part ends after the last separator. A lead byte hides the byte after it, so a
  // "\" that is the second byte of a Shift-JIS character stays in the name; "/" is never such a
  // second byte, so it separates whatever stands before it.
  std::size_t dirEnd = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const char byte = path[i];
    if (byte == '/' || byte == '\\' || byte == ':') {
      dirEnd = i + 1;
    } else if (isLeadByte(byte) && i + 1 < path.size() && path[i + 1] != '/') {
      ++i;
    }
  }
  const std::string_view rest = path.substr(dirEnd);
  const std::size_t dot = rest.find('.');
  PathParts parts;
  parts.dir = path.substr(0, dirEnd);
  parts.name.assign(rest.substr(0, dot));
  if (dot != std::string_view::npos) parts.ext.assign(rest.substr(dot));
  return parts;
}

}  // namespace recase
