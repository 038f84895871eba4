#include "platform/file_search.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/dos_file.h"

namespace recase {
namespace {

// The current directory's real path, or empty.
std::string currentDirectory() {
  std::vector<char> buffer(4096);
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) return buffer.data();
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

std::string findUpward(std::string_view fileName) {
  std::string dir = currentDirectory();
  if (dir.empty() || dir.front() != '/') return {};  // "(unreachable)/..." names no directory
  for (;;) {
    const std::string candidate = (dir == "/" ? "" : dir) + "/" + std::string(fileName);
    if (fileExists(candidate)) return candidate;
    if (dir == "/") return {};
    const std::size_t slash = dir.rfind('/');
    dir = slash == 0 ? "/" : dir.substr(0, slash);
  }
}

}  // namespace recase
