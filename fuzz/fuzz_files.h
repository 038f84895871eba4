// What the fuzz targets share: files held in memory, and the way a target reports a fault.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/fatal.h"

namespace recase::fuzz {

// A file in memory that the program opens by its name like any other file, so that a target
// runs the real file code without touching the disk.
class MemFile {
 public:
  MemFile();
  ~MemFile();
  MemFile(const MemFile&) = delete;
  MemFile& operator=(const MemFile&) = delete;

  // "/proc/self/fd/N": opening it opens this file.
  const std::string& name() const { return name_; }
  // Makes the file hold exactly `bytes`.
  void set(std::string_view bytes) const;
  std::string get() const;

 private:
  int fd_ = -1;
  std::string name_;
};

// A name that no file ever has.
const std::string& missingFileName();

// Writes `what` to standard error and aborts: the fuzzer keeps the input as a crash.
[[noreturn]] void fault(const std::string& what);

// Faults unless the failure carries one of the codes that a run of the program may end with.
void checkFailureCode(const RunFailure& failure, std::initializer_list<int> allowed,
                      std::string_view where);

// The bytes as the fuzzer gave them.
inline std::string_view bytesOf(const unsigned char* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace recase::fuzz
