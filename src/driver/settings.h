// The settings of a run: defaults, the configuration file, the command line.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/spelling_options.h"
#include "platform/text_mode.h"
#include "text/byte_class.h"
#include "text/path.h"

namespace recase {

struct RunSettings {
  std::string commentListName;           // base + ".CMT"
  std::array<std::string, 2> listNames;  // keyword list base + ".KEY", identifier list ".ID"
  std::string compiledName;              // base + ".$$$"
  std::string inputName;                 // empty: standard input
  std::string outputName;                // empty: standard output
  bool makeFlag = false;
  ScanMode scanMode = ScanMode::SingleByte;
  TextMode textMode = TextMode::Dos;
  bool helpFlag = false;
  bool longHelpFlag = false;  // --help: the help run ends with 0, as long options' help does
  bool versionFlag = false;
  // The first option that begins with "--" and is no long option, and the file that held it
  // (empty: the command line). Such a run is a usage error and does nothing else.
  std::string unknownOption;
  std::string unknownOptionFile;
  std::string usageError;  // empty, or the one line that says why the settings cannot be used
  // The first command-line word that would be misread, as the reason to say so (a long option
  // written with one dash; -P, -R or -W with its value given as the next word); empty when there
  // is none. Such a run is a usage error and does nothing else.
  std::string misreadOption;
  std::vector<std::string> commandOptions;  // the command-line words taken as options, in order
  std::vector<std::string> warnings;  // lines for standard error before the run, each without LF
  std::string projectName;            // the project file read, or empty
  bool textModeGiven = false;         // -D or -U was given; runs on paths take Unix text otherwise
  // Runs on paths: the paths named on the command line, the modes given ("--check", "--diff",
  // "--in-place"; more than one is a usage error), the "--include=" patterns, and -q.
  std::vector<std::string> paths;
  bool checkFlag = false;
  bool diffFlag = false;
  bool inPlaceFlag = false;
  bool learnFlag = false;     // "--learn" or "--learn=all", also a mode
  bool learnAllFlag = false;  // "--learn=all"
  bool reportFlag = false;    // "--report", with --learn
  std::vector<std::string> includes;
  std::vector<std::string> excludes;  // "--exclude=" patterns: files and folders left out
  // The command line gave the --include (--exclude) patterns: they replaced those of the files.
  bool commandIncludes = false, commandExcludes = false;
  bool noIgnoreFlag = false;     // "--no-ignore": also the files that git ignores
  std::string stdinFilename;     // "--stdin-filename=": the name standard input ("-") stands for
  bool dictionaryGiven = false;  // a -P with a value was given: that dictionary for every file
  // "--language=GLOB=DICTIONARY", in the order given: files whose names match GLOB (in any letter
  // case) take DICTIONARY, a shipped language's name or the base of a dictionary's files (a
  // relative one from a project file taken from its directory).
  struct Language {
    std::string glob;
    std::string dictionary;
  };
  std::vector<Language> languages;
  bool quietFlag = false;
  std::string formatName;               // "--format=NAME" of --check; empty: not given
  SpellingSettings spelling;            // --layer, --keep, the case policies, --explain
  std::vector<std::string> lineRanges;  // the values of "--lines=A:B", as given
  std::string changedSince;             // "--changed-since=REV"; empty: not given
  bool lspFlag = false;                 // "--lsp": the language server on the standard streams
};

inline constexpr std::size_t kMaxConfigLineBytes = 255;
inline constexpr std::size_t kMaxProjectFileBytes = 64 * 1024;

// The project file, sought from the current directory upward.
inline constexpr std::string_view kProjectFileName = ".recase";

// Sets every field to its default; `base` is the program's directory and name.
void applyDefaults(std::string_view base, RunSettings& settings);

// The value part of `option` when its upper case begins with `prefix` (given in capitals) and
// it is longer than the prefix, in its own letter case; otherwise empty.
std::string_view optionValue(std::string_view prefix, std::string_view option);

// Applies one option. An option that begins with "--" (but "--" itself) is a long option, the
// whole word in any letter case; an unknown one is kept in `unknownOption` when it is the first.
// Any other option that matches none is ignored.
void applyOption(std::string_view option, RunSettings& settings);

// True when `name` is the name of a shipped language, in any letter case ("sql", "Pascal").
bool isShippedLanguage(std::string_view name);

// The long option that `arg` spells with one dash ("-check" gives "--check", "-include=*.pp"
// gives "--include=*.pp"), or empty. "-help" is not one: it is the help option -H.
std::string oneDashLongOption(std::string_view arg);

// True when the command-line argument `arg` is a path rather than an option: "-" alone, and any
// non-empty argument that does not begin with "-" but for the help options "/?", "/H" and "/h".
bool isPathArgument(std::string_view arg);

// Defaults from `location`, then each non-empty line of the configuration file next to the
// program, then each of the project file (the first kProjectFileName from the current directory
// upward; a relative -P directory in it is taken from the project file's directory), then each
// of `args` (the command-line words after the program's name): paths (see
// isPathArgument, and every argument after a "--" that ends the options) go to `paths`, the
// others to applyOption and `commandOptions`; a word that would be misread sets
// `misreadOption`. A line of either file longer than kMaxConfigLineBytes is a usage error,
// which ends the reading; so is a project file longer than kMaxProjectFileBytes, and an option
// in it that chooses the run (-R, -W, -M, the help run, --version, --explain, the modes of a
// run on paths). A project file that is not to be trusted (see readProjectFile) is passed over with
// a line in `warnings`; one that cannot be opened or read ends the run (the fatal report).
RunSettings loadSettings(const ProgramLocation& location, std::span<const std::string_view> args);

// The settings as loadSettings makes them with the project file `projectName` (empty: none) in
// place of the one found from the current directory and `commandOptions` for the command line's
// options: those that govern the files below that project file.
RunSettings projectSettings(const ProgramLocation& location,
                            std::span<const std::string> commandOptions,
                            const std::string& projectName);

}  // namespace recase
