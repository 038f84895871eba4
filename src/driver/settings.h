// The settings of a run: defaults, the configuration file, the command line.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "platform/text_mode.h"
#include "text/byte_class.h"
#include "text/path.h"

namespace recase {

struct RunSettings {
  std::string commentListName;            // base + ".CMT"
  std::array<std::string, 2> listNames;   // keyword list base + ".KEY", identifier list ".ID"
  std::string compiledName;               // base + ".$$$"
  std::string inputName;                  // empty: standard input
  std::string outputName;                 // empty: standard output
  bool makeFlag = false;
  ScanMode scanMode = ScanMode::SingleByte;
  TextMode textMode = TextMode::Dos;
  bool helpFlag = false;
  bool versionFlag = false;
  std::string usageError;  // empty, or the one line that says why the settings cannot be used
};

inline constexpr std::size_t kMaxConfigLineBytes = 255;

// Sets every field to its default; `base` is the program's directory and name.
void applyDefaults(std::string_view base, RunSettings& settings);

// The value part of `option` when its upper case begins with `prefix` (given in capitals) and
// it is longer than the prefix, in its own letter case; otherwise empty.
std::string_view optionValue(std::string_view prefix, std::string_view option);

// Applies one option; an option that matches none is ignored.
void applyOption(std::string_view option, RunSettings& settings);

// Defaults from `location`, then each non-empty line of the configuration file next to the
// program, then each of `args` (the command-line words after the program's name). A
// configuration line longer than kMaxConfigLineBytes is a usage error, which ends the reading.
RunSettings loadSettings(const ProgramLocation& location, std::span<const std::string_view> args);

}  // namespace recase
