// A fresh folder for the files of one test.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace recase::testing_support {

// Makes a new empty folder under the system's temporary folder, named after `label`, and removes
// it with everything in it when the object goes. A folder that cannot be made throws.
class TempFolder {
 public:
  explicit TempFolder(std::string_view label = "recase");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder's path, without a "/" at the end.
  const std::string& dir() const { return dir_; }
  // The path of `name` in the folder.
  std::string path(std::string_view name) const;
  // Makes the file `name` hold exactly `bytes`, and gives its path.
  std::string write(std::string_view name, std::string_view bytes) const;
  // The bytes of the file `name`; empty when there is none.
  std::string read(std::string_view name) const;
  // The names of the entries right in the folder, sorted.
  std::vector<std::string> names() const;

 private:
  std::string dir_;
};

}  // namespace recase::testing_support
