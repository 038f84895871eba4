#include "driver/settings.h"

#include <span>
#include <string>

#include "platform/dos_file.h"
#include "platform/fail_places.h"
#include "platform/fatal.h"
#include "platform/file_search.h"
#include "text/byte_class.h"

namespace recase {
namespace {

bool beginsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

void setDictionaryBase(std::string_view base, RunSettings& settings) {
  const std::string b(base);
  settings.listNames = {b + ".KEY", b + ".ID"};
  settings.commentListName = b + ".CMT";
  settings.compiledName = b + ".$$$";
}

void applyLongOption(std::string_view option, RunSettings& settings) {
  const std::string u = upperCase(option);
  if (u == "--HELP") {
    settings.helpFlag = settings.longHelpFlag = true;
  } else if (u == "--VERSION") {
    settings.versionFlag = true;
  } else if (u == "--CHECK") {
    settings.checkFlag = true;
  } else if (u == "--DIFF") {
    settings.diffFlag = true;
  } else if (u == "--IN-PLACE") {
    settings.inPlaceFlag = true;
  } else if (u == "--LEARN") {
    settings.learnFlag = true;
  } else if (u == "--LEARN=ALL") {
    settings.learnFlag = settings.learnAllFlag = true;
  } else if (u == "--REPORT") {
    settings.reportFlag = true;
  } else if (u == "--QUIET") {
    settings.quietFlag = true;
  } else if (beginsWith(u, "--INCLUDE=")) {
    if (const std::string_view v = optionValue("--INCLUDE=", option); !v.empty())
      settings.includes.emplace_back(v);
  } else if (settings.unknownOption.empty()) {
    settings.unknownOption = option;
  }
}

// Applies each non-empty line of the option file `name` (recase.CFG, .recase) in file order. A
// relative -P directory is taken from `dir` when it is given. False, with the usage error set,
// for a line longer than kMaxConfigLineBytes.
bool applyOptionFile(const std::string& name, const std::string& dir, FailPlace place,
                     RunSettings& settings) {
  LineReader file(name, place);
  std::span<char> line;
  std::string_view lineEnd;
  for (std::size_t lineNumber = 1; file.nextLine(line, lineEnd); ++lineNumber) {
    // A longer line is refused rather than cut: a cut value names another file.
    if (line.size() > kMaxConfigLineBytes) {
      settings.usageError = name + " line " + std::to_string(lineNumber) + ": longer than " +
                            std::to_string(kMaxConfigLineBytes) + " bytes";
      return false;
    }
    if (line.empty()) continue;
    std::string option(line.data(), line.size());
    if (const std::string_view v = optionValue("-P", option);
        !dir.empty() && !v.empty() && v.front() != '/')
      option = option.substr(0, 2) + dir + std::string(v);
    const bool known = settings.unknownOption.empty();
    applyOption(option, settings);
    if (known && !settings.unknownOption.empty()) settings.unknownOptionFile = name;
  }
  file.close();
  return true;
}

}  // namespace

void applyDefaults(std::string_view base, RunSettings& settings) {
  settings = RunSettings{};
  setDictionaryBase(base, settings);
}

std::string_view optionValue(std::string_view prefix, std::string_view option) {
  if (option.size() <= prefix.size()) return {};
  if (upperCase(option.substr(0, prefix.size())) != prefix) return {};
  return option.substr(prefix.size());
}

void applyOption(std::string_view option, RunSettings& settings) {
  // No short option begins with "--", so the two kinds never meet.
  if (option.size() > 2 && option.starts_with("--")) {
    applyLongOption(option, settings);
    return;
  }
  if (const std::string_view v = optionValue("-P", option); !v.empty()) {
    const PathParts parts = splitPath(v);
    setDictionaryBase(parts.dir + std::string(parts.name.view()), settings);
  }
  if (const std::string_view v = optionValue("-R", option); !v.empty()) settings.inputName = v;
  if (const std::string_view v = optionValue("-W", option); !v.empty()) settings.outputName = v;
  const std::string u = upperCase(option);
  if (beginsWith(u, "-M")) settings.makeFlag = true;
  if (beginsWith(u, "-A")) settings.scanMode = ScanMode::SingleByte;
  if (beginsWith(u, "-J")) settings.scanMode = ScanMode::ShiftJis;
  // "/?" and "/H" only alone: any other argument that begins with "/" is a path.
  if (beginsWith(u, "-H") || beginsWith(u, "-?") || u == "/?" || u == "/H")
    settings.helpFlag = true;
  if (beginsWith(u, "-U")) {
    settings.textMode = TextMode::Unix;
    settings.textModeGiven = true;
  }
  if (beginsWith(u, "-D")) {
    settings.textMode = TextMode::Dos;
    settings.textModeGiven = true;
  }
  if (u == "-Q") settings.quietFlag = true;
}

std::string oneDashLongOption(std::string_view arg) {
  // The names of the long options in capitals; those that take a value end with "=".
  static constexpr std::string_view kLongNames[] = {
      "CHECK", "DIFF", "IN-PLACE", "LEARN", "LEARN=ALL", "QUIET", "VERSION", "INCLUDE=",
  };
  if (arg.size() < 2 || arg[0] != '-' || arg[1] == '-') return {};
  const std::string name = upperCase(arg.substr(1));
  for (const std::string_view longName : kLongNames) {
    const bool takesValue = longName.ends_with('=');
    if (name == longName || (takesValue && (name.starts_with(longName) ||
                                            name == longName.substr(0, longName.size() - 1))))
      return "-" + std::string(arg);
  }
  return {};
}

bool isPathArgument(std::string_view arg) {
  if (arg == "-") return true;
  if (arg.empty() || arg.front() == '-') return false;
  return arg != "/?" && arg != "/H" && arg != "/h";
}

RunSettings loadSettings(const ProgramLocation& location, std::span<const std::string_view> args) {
  const std::string base = location.dir + std::string(location.name.view());
  RunSettings settings;
  applyDefaults(base, settings);
  const std::string configName = base + ".CFG";
  if (fileExists(configName) && !applyOptionFile(configName, "", kConfigPlace, settings))
    return settings;
  if (const std::string projectName = findUpward(kProjectFileName); !projectName.empty()) {
    // Another user's, planted in a shared folder, it could choose the output (-W) of any run.
    if (!isOwnOrRootFile(projectName))
      failRun(5, kProjectPlace,  // 5: access denied
              "recase: " + projectName + " belongs to another user; not read");
    const std::string projectDir = projectName.substr(0, projectName.rfind('/') + 1);
    if (!applyOptionFile(projectName, projectDir, kProjectPlace, settings)) return settings;
  }
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (optionsEnded || isPathArgument(arg)) {
      settings.paths.emplace_back(arg);
    } else {
      applyOption(arg, settings);
      settings.commandOptions.emplace_back(arg);
      if (!settings.misreadOption.empty()) continue;
      if (const std::string longForm = oneDashLongOption(arg); !longForm.empty()) {
        settings.misreadOption = std::string(arg) + " is written " + longForm;
        continue;
      }
      // "-R in.pas" would take in.pas as a path.
      const std::string u = upperCase(arg);
      if ((u == "-P" || u == "-R" || u == "-W") && i + 1 < args.size() && args[i + 1] != "--" &&
          isPathArgument(args[i + 1]))
        settings.misreadOption = std::string(arg) +
                                 " takes its value in the same word: " + std::string(arg) +
                                 std::string(args[i + 1]);
    }
  }
  return settings;
}

}  // namespace recase
