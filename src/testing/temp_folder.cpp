/*
 * Creates a uniquely named folder and does plain binary file work inside it. The constructor sets
 * the path that the other methods build on, and the destructor deletes the tree.
 */
#include "testing/temp_folder.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace recase::testing_support {

TempFolder::TempFolder(std::string_view label) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / (std::string(label) + "-XXXXXX")).string();
  // mkdtemp replaces the X's in place, so the pattern then holds the real path.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder " + pattern);
  dir_ = pattern;
}

TempFolder::~TempFolder() {
  // The error_code form keeps a failed removal from throwing out of the destructor, which would
  // end the program.
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::string TempFolder::path(std::string_view name) const { return dir_ + "/" + std::string(name); }

std::string TempFolder::write(std::string_view name, std::string_view bytes) const {
  const std::string file = path(name);
  // The temporary stream closes at the end of this statement, before the path is returned.
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return file;
}

std::string TempFolder::read(std::string_view name) const {
  std::ifstream in(path(name), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> TempFolder::names() const {
  std::vector<std::string> found;
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(dir_))
    found.push_back(entry.path().filename().string());
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace recase::testing_support
