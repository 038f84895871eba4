#include "driver/settings.h"

#include <algorithm>
#include <span>
#include <string>
#include <utility>

#include "driver/shipped_languages.h"
#include "platform/fail_places.h"
#include "platform/fatal.h"
#include "platform/file_search.h"
#include "platform/input_file.h"
#include "platform/name_probes.h"
#include "text/byte_class.h"

namespace recase {
namespace {

// A text shorter than the prefix is no error: substr stops at the end, and the shorter piece
// compares unequal.
bool beginsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The four names change together, so a list and its compiled form always share one base.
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
  } else if (u == "--LSP") {
    settings.lspFlag = true;
  } else if (beginsWith(u, "--LINES=")) {
    settings.lineRanges.emplace_back(optionValue("--LINES=", option));
  } else if (beginsWith(u, "--CHANGED-SINCE=")) {
    settings.changedSince = optionValue("--CHANGED-SINCE=", option);
  } else if (beginsWith(u, "--FORMAT=")) {
    settings.formatName = optionValue("--FORMAT=", option);
  } else if (beginsWith(u, "--INCLUDE=")) {
    if (const std::string_view v = optionValue("--INCLUDE=", option); !v.empty())
      settings.includes.emplace_back(v);
  } else if (std::string error; applySpellingOption(option, u, settings.spelling, error)) {
    if (settings.usageError.empty()) settings.usageError = error;
  } else if (beginsWith(u, "--EXCLUDE=")) {
    if (const std::string_view v = optionValue("--EXCLUDE=", option); !v.empty())
      settings.excludes.emplace_back(v);
  } else if (u == "--NO-IGNORE") {
    settings.noIgnoreFlag = true;
  } else if (beginsWith(u, "--STDIN-FILENAME=")) {
    settings.stdinFilename = optionValue("--STDIN-FILENAME=", option);
  } else if (beginsWith(u, "--LANGUAGE=")) {
    const std::string_view v = optionValue("--LANGUAGE=", option);
    const std::size_t equals = v.find('=');
    if (equals == 0 || equals == std::string_view::npos || equals + 1 == v.size()) {
      if (settings.misreadOption.empty())
        settings.misreadOption = std::string(option) + " names no files or no dictionary: give " +
                                 "--language=GLOB=NAME (a shipped language or a dictionary's base)";
    } else if (v.substr(0, equals).find('/') != std::string_view::npos) {
      // A rule is held against a file's name alone, so a glob with a path in it would never
      // take a file, and the run would go on as if it had not been given.
      if (settings.misreadOption.empty())
        settings.misreadOption = std::string(option) +
                                 " names a path: the GLOB of --language matches file names " +
                                 "only; put the rule in a .recase in that directory";
    } else {
      settings.languages.push_back(
          {std::string(v.substr(0, equals)), std::string(v.substr(equals + 1))});
    }
  } else if (settings.unknownOption.empty()) {
    settings.unknownOption = option;
  }
}

// The option words that choose the run itself rather than how files are converted: a project
// file may not hold them, so that one planted in a folder can never choose an output file or
// turn a filter into a run in place.
bool choosesTheRun(std::string_view option) {
  const std::string u = upperCase(option);
  for (const std::string_view prefix :
       {"-R", "-W", "-M", "-H", "-?", "--EXPLAIN=", "--STDIN-FILENAME="})
    if (beginsWith(u, prefix)) return true;
  for (const std::string_view word : {"/?", "/H", "--CHECK", "--DIFF", "--IN-PLACE", "--LEARN",
                                      "--LEARN=ALL", "--REPORT", "--HELP", "--VERSION", "--LINT"})
    if (u == word) return true;
  return false;
}

// Applies line `lineNumber` of the option file `name` (recase.CFG, .recase). A relative -P
// directory is taken from `dir` when it is given. False, with the usage error set, for a line
// longer than kMaxConfigLineBytes and, in a project file, for an option that chooses the run.
bool applyOptionLine(const std::string& name, std::size_t lineNumber, std::string_view line,
                     const std::string& dir, bool projectFile, RunSettings& settings) {
  const std::string where = name + " line " + std::to_string(lineNumber) + ": ";
  // A longer line is refused rather than cut: a cut value names another file.
  if (line.size() > kMaxConfigLineBytes) {
    settings.usageError = where + "longer than " + std::to_string(kMaxConfigLineBytes) + " bytes";
    return false;
  }
  if (line.empty()) return true;
  std::string option(line);
  if (projectFile && choosesTheRun(option)) {
    settings.usageError = where + option + " chooses the run, which a project file may not do";
    return false;
  }
  if (const std::string_view v = optionValue("-P", option);
      !dir.empty() && !v.empty() && v.front() != '/')
    option = option.substr(0, 2) + dir + std::string(v);
  if (!dir.empty()) option = optionInDirectory(option, dir);
  // So is the dictionary of a --language that names no shipped language.
  if (const std::string_view v = optionValue("--LANGUAGE=", option); !dir.empty() && !v.empty()) {
    const std::size_t equals = v.find('=');
    const std::string_view dictionary =
        equals == std::string_view::npos ? "" : v.substr(equals + 1);
    if (!dictionary.empty() && dictionary.front() != '/' && !isShippedLanguage(dictionary))
      option = option.substr(0, option.size() - dictionary.size()) + dir + std::string(dictionary);
  }
  const bool known = settings.unknownOption.empty();
  applyOption(option, settings);
  if (known && !settings.unknownOption.empty()) settings.unknownOptionFile = name;
  return true;
}

// Applies each non-empty line of the configuration file `name` in file order.
bool applyConfigFile(const std::string& name, RunSettings& settings) {
  LineReader file(name, kConfigPlace);
  std::span<char> line;
  std::string_view lineEnd;
  for (std::size_t lineNumber = 1; file.nextLine(line, lineEnd); ++lineNumber) {
    if (!applyOptionLine(name, lineNumber, {line.data(), line.size()}, "", false, settings))
      return false;
  }
  file.close();
  return true;
}

// Applies the project file `name`, found in directory `dir`, when it may be trusted; one that
// may not is passed over with a warning.
bool applyProjectFile(const std::string& name, const std::string& dir, RunSettings& settings) {
  const ProjectFileRead read = readProjectFile(name, kMaxProjectFileBytes);
  if (read.error != 0) failFile(FileOp::OpenRead, name, read.error, kProjectPlace);
  if (!read.distrust.empty()) {
    settings.warnings.push_back("recase: warning: " + name + " is not read: " + read.distrust);
    return true;
  }
  if (read.tooLarge) {
    settings.usageError = name + ": longer than " + std::to_string(kMaxProjectFileBytes) + " bytes";
    return false;
  }
  // Lines end with CR LF, CR or LF, as in the configuration file, and a 0x1A ends the file.
  std::string_view rest = read.bytes;
  if (const std::size_t ctrlZ = rest.find('\x1A'); ctrlZ != std::string_view::npos)
    rest = rest.substr(0, ctrlZ);
  for (std::size_t lineNumber = 1; !rest.empty(); ++lineNumber) {
    const std::size_t stop = std::min(rest.find_first_of("\r\n"), rest.size());
    if (!applyOptionLine(name, lineNumber, rest.substr(0, stop), dir, true, settings)) return false;
    std::size_t next = stop;
    if (next < rest.size()) next += rest.substr(next, 2) == "\r\n" ? 2 : 1;
    rest.remove_prefix(next);
  }
  return true;
}

// Whether the command line has given its own --include and --exclude patterns yet.
struct CommandSelection {
  bool includes = false, excludes = false;
};

// Applies a command-line option; its first --include (--exclude) replaces those of the files.
void applyCommandOption(std::string_view option, RunSettings& settings,
                        CommandSelection& selection) {
  const std::string u = upperCase(option);
  if (beginsWith(u, "--INCLUDE=") && !std::exchange(selection.includes, true)) {
    settings.includes.clear();
    settings.commandIncludes = true;
  }
  if (beginsWith(u, "--EXCLUDE=") && !std::exchange(selection.excludes, true)) {
    settings.excludes.clear();
    settings.commandExcludes = true;
  }
  applyOption(option, settings);
}

}  // namespace

bool isShippedLanguage(std::string_view name) {
  const std::string u = upperCase(name);
  for (const ShippedLanguage& language : shippedLanguages())
    if (upperCase(language.name) == u) return true;
  return false;
}

void applyDefaults(std::string_view base, RunSettings& settings) {
  settings = RunSettings{};
  setDictionaryBase(base, settings);
}

// The result is a view into `option` and lives no longer than it. A bare "-R" gives the same empty
// result as no match.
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
    settings.dictionaryGiven = true;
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
      "CHECK",
      "DIFF",
      "IN-PLACE",
      "LEARN",
      "LEARN=ALL",
      "QUIET",
      "VERSION",
      "INCLUDE=",
      "LANGUAGE=",
      "FORMAT=",
      "LAYER=",
      "FALLBACK=",
      "KEEP=",
      "KEEP-LIST=",
      "KEYWORD-CASE=",
      "EXPLAIN=",
      "IDENTIFIER-CASE=",
      "STDIN-FILENAME=",
      "LINT",
      "LSP",
      "LINES=",
      "CHANGED-SINCE=",
      "EXCLUDE=",
      "NO-IGNORE",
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

// An empty argument is no path; it goes to applyOption, where it matches nothing.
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
  if (opensForReading(configName) && !applyConfigFile(configName, settings)) return settings;
  if (const std::string projectName = findUpward(kProjectFileName); !projectName.empty()) {
    settings.projectName = projectName;
    const std::string projectDir = projectName.substr(0, projectName.rfind('/') + 1);
    if (!applyProjectFile(projectName, projectDir, settings)) return settings;
  }
  bool optionsEnded = false;
  CommandSelection selection;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (optionsEnded || isPathArgument(arg)) {
      settings.paths.emplace_back(arg);
    } else {
      applyCommandOption(arg, settings, selection);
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

RunSettings projectSettings(const ProgramLocation& location,
                            std::span<const std::string> commandOptions,
                            const std::string& projectName) {
  const std::string base = location.dir + std::string(location.name.view());
  RunSettings settings;
  applyDefaults(base, settings);
  const std::string configName = base + ".CFG";
  if (opensForReading(configName) && !applyConfigFile(configName, settings)) return settings;
  if (!projectName.empty()) {
    settings.projectName = projectName;
    const std::string projectDir = projectName.substr(0, projectName.rfind('/') + 1);
    if (!applyProjectFile(projectName, projectDir, settings)) return settings;
  }
  CommandSelection selection;
  for (const std::string& option : commandOptions) applyCommandOption(option, settings, selection);
  return settings;
}

}  // namespace recase
