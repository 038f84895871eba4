#include "platform/file_search.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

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

// True when `path` names an entry that is no directory (a link too, wherever it leads).
bool isFileEntry(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

}  // namespace

std::string findUpward(std::string_view fileName) {
  std::string dir = currentDirectory();
  if (dir.empty() || dir.front() != '/') return {};  // "(unreachable)/..." names no directory
  for (;;) {
    const std::string candidate = (dir == "/" ? "" : dir) + "/" + std::string(fileName);
    // The first one there is, whether it can be read or not: passed over, an unreadable one would
    // let one further up (or none) decide the options unseen.
    if (isFileEntry(candidate)) return candidate;
    if (dir == "/") return {};
    const std::size_t slash = dir.rfind('/');
    dir = slash == 0 ? "/" : dir.substr(0, slash);
  }
}

bool isOwnOrRootFile(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return true;
  return info.st_uid == ::geteuid() || info.st_uid == 0;
}

}  // namespace recase
