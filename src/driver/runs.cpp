/*
 * Turns the command line into one run and returns its exit status. runProgram loads the settings,
 * refuses those that contradict each other and then tries the runs in a fixed order: help,
 * version, explain, lint, language server, paths, make, and last the plain conversion of one input
 * to one output. A run on paths collects its files, gives each the settings of its nearest project
 * file, and reads every dictionary it needs before the first file is converted. Both it and the
 * language server share a dictionary among files through a key made of the options that shape it.
 */
#include "driver/runs.h"

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "convert/convert_file.h"
#include "dictionary/compiled_dictionary.h"
#include "dictionary/dictionary_compiler.h"
#include "driver/changed_lines.h"
#include "driver/file_profiles.h"
#include "driver/file_runs.h"
#include "driver/finding_formats.h"
#include "driver/language_server.h"
#include "driver/settings.h"
#include "driver/shipped_languages.h"
#include "driver/spelling_options.h"
#include "driver/tree_walk.h"
#include "platform/fail_places.h"
#include "platform/input_file.h"
#include "platform/name_probes.h"
#include "platform/output_file.h"
#include "platform/replace_file.h"
#include "platform/standard_error.h"
#include "platform/subprocess.h"
#include "platform/tree_files.h"
#include "text/byte_class.h"
#include "text/glob_match.h"
#include "text/unified_diff.h"

namespace recase {
namespace {

// A run on paths.
bool isPathRun(const RunSettings& settings) {
  // A mode flag counts even without paths, so that a bare --check reaches pathRun and is told
  // there that it needs paths, instead of falling through to the conversion of standard input.
  return !settings.paths.empty() || settings.checkFlag || settings.diffFlag ||
         settings.inPlaceFlag || settings.learnFlag || settings.reportFlag;
}

// The line end of every message of a run, its usage error too: LF in a run on paths and in the
// language server, CR LF in the others.
LineEnd messageLineEnd(const RunSettings& settings) {
  return isPathRun(settings) || settings.lspFlag ? LineEnd::Lf : LineEnd::CrLf;
}

// The one form of a usage error: what is wrong, where to read more, and status 64.
int usageError(std::string_view text) {
  writeMessage("recase: " + std::string(text) + " (see 'recase --help')");
  return kStatusUsage;
}

int conversionRun(const RunSettings& settings) {
  DictionaryLoad load =
      readRunDictionary(settings.compiledName, settings.spelling, settings.scanMode);
  // Checked before convertFile is given the output name, so a refused dictionary ends the run
  // before any conversion starts.
  if (!load.refusal.empty()) {
    writeMessage(load.refusal);
    return kStatusRefused;
  }
  convertFile(settings.inputName, settings.outputName, load.dictionary, settings.scanMode,
              settings.textMode);
  return kStatusConverted;
}

// What makes two dictionaries of a run the same: the compiled file, the scan mode and the
// spelling options, the compiled file's name first and ended by a NUL.
std::string dictionaryKey(const std::string& compiledName, const RunSettings& settings) {
  const SpellingSettings& spelling = settings.spelling;
  // pathRun cuts the file's name back out of the key at the first NUL, so the name must stay in
  // front and nothing may come between it and that NUL.
  std::string key = compiledName + '\0' + std::to_string(static_cast<int>(settings.scanMode));
  // A NUL opens each list and a 1 byte ends each name, which keeps different lists apart: layers
  // "a" and "b" do not look like one layer "ab", and a name moved from the layers to the fallbacks
  // changes the key. The order of names counts as well. A new option that alters the dictionary
  // has to be added here, or two different dictionaries would be taken for one.
  for (const std::vector<std::string>* names : {&spelling.layerNames, &spelling.fallbackNames,
                                                &spelling.keepListNames, &spelling.choices.keep}) {
    key += '\0';
    for (const std::string& name : *names) key += name + '\1';
  }
  for (const LetterCase letterCase : spelling.choices.cases)
    key += '\0' + std::to_string(static_cast<int>(letterCase));
  return key;
}

// The language server: each document converted as a file of its path is in a run on paths,
// by its name and the nearest project file above it (-P: that dictionary for every document);
// each dictionary read once, when a document first needs it.
int languageServerRun(const ProgramLocation& location, const RunSettings& settings) {
  FileProfiles profiles(location, settings);
  // Answers to the server point into these entries. A std::map leaves its entries in place when
  // others are added, so the pointers stay good while the server runs.
  std::map<std::string, DictionaryLoad> loads;            // by dictionaryKey
  // Keyed by the profile's address, which works as long as FileProfiles keeps a profile where it
  // is.
  std::map<const FileProfile*, std::string> badProfiles;  // whose project file is refused
  const auto choose = [&](const std::string& path) -> DictionaryChoice {
    TreeFile file;
    file.path = path;
    file.named = true;
    // Copied before forFile, because problem() speaks for all profiles together: a text that
    // differs afterwards arose in this call and belongs to this document's profile. Documents
    // under other profiles are still served.
    const std::string problem = profiles.problem();
    const FileProfile& profile = profiles.forFile(file);
    for (const std::string& warning : profiles.takeWarnings()) writeMessage(warning);
    if (profiles.problem() != problem) badProfiles[&profile] = profiles.problem();
    // The problem is noticed just once, when the profile is made; later documents of the same
    // profile get their refusal from this map.
    if (const auto bad = badProfiles.find(&profile); bad != badProfiles.end())
      return {nullptr, bad->second};
    const std::string& name = profile.dictionaryFor(file);
    if (name.empty()) return {nullptr, "no dictionary takes this file's name (see --language)"};
    const RunSettings& s = profile.settings;
    const std::string key = dictionaryKey(name, s);
    // A refused dictionary is stored with its refusal, and later documents with the same key get
    // the same answer without another read. One that does not open is not stored, so the next
    // document that needs it tries again.
    auto load = loads.find(key);
    if (load == loads.end()) {
      // A dictionary that cannot be read would end the server: it is asked for first.
      if (!opensForReading(name)) return {nullptr, "cannot read the dictionary " + name};
      load = loads.emplace(key, readRunDictionary(name, s.spelling, s.scanMode)).first;
    }
    if (!load->second.refusal.empty()) return {nullptr, load->second.refusal};
    return {&load->second.dictionary, "", s.scanMode};
  };
  return serveLanguageServer(0, 1, choose);
}

// A run on paths: --check, --diff, --in-place, or the files converted one after the other.
int pathRun(const ProgramLocation& location, const RunSettings& settings) {
  // Each flag adds 0 or 1. A sum of 0 is the run that prints the converted files; --report is no
  // mode of its own and is checked separately.
  const int modes = int{settings.checkFlag} + int{settings.diffFlag} + int{settings.inPlaceFlag} +
                    int{settings.learnFlag};
  // Falls to "--in-place" when no mode is given too, so the name may be used only where modes is
  // 1.
  const std::string_view modeName = settings.checkFlag   ? "--check"
                                    : settings.diffFlag  ? "--diff"
                                    : settings.learnFlag ? "--learn"
                                                         : "--in-place";
  if (modes > 1)
    return usageError("--check, --diff, --in-place and --learn are one mode each: give one");
  if (settings.reportFlag && !settings.learnFlag && !settings.checkFlag)
    return usageError("--report goes with --learn or --check");
  if (modes == 1 && (!settings.inputName.empty() || !settings.outputName.empty()))
    return usageError(std::string(modeName) + " works on paths, not on -R or -W");
  if (modes == 1 && settings.makeFlag)
    return usageError(std::string(modeName) + " and -M cannot be given together");
  // Past this line the paths are not empty in any mode: without a mode flag only paths, or a
  // --report refused above, lead here.
  if (modes == 1 && settings.paths.empty())
    return usageError(std::string(modeName) + " needs the paths of files or directories");
  // Reached with an input name only when no mode is given. An output name is let through in that
  // case: -W takes the printed result of all the files.
  if (!settings.inputName.empty()) return usageError("-R and paths cannot be given together");
  if (settings.makeFlag) return usageError("the make run -M takes no paths");
  FindingFormat format = FindingFormat::Text;
  if (!settings.formatName.empty()) {
    if (!settings.checkFlag) return usageError("--format goes with --check");
    const std::optional<FindingFormat> named = findingFormatNamed(settings.formatName);
    if (!named) return usageError("--format takes text, json, github, sarif or gitlab");
    format = *named;
  }
  std::vector<LineRange> lineRanges;
  for (const std::string& value : settings.lineRanges) {
    // One bad range refuses the whole run: 3:5 is taken, while 0:5 and 5:3 break the rule that the
    // message states.
    const std::optional<LineRange> range = parseLineRange(value);
    if (!range) return usageError("--lines=" + value + ": give the lines as A:B, from 1, A <= B");
    lineRanges.push_back(*range);
  }
  if (!lineRanges.empty() && !settings.changedSince.empty())
    return usageError("--lines and --changed-since cannot be given together");
  // The count is tested before front(), and the directory test is thus made only for a single
  // path.
  if (!lineRanges.empty() &&
      (settings.learnFlag || settings.paths.size() != 1 || namesDirectory(settings.paths.front())))
    return usageError("--lines works on one file or - (not with --learn)");
  if (!settings.changedSince.empty() && settings.learnFlag)
    return usageError("--changed-since does not go with --learn");
  // Each file is taken and converted as the nearest project file above it says.
  FileProfiles profiles(location, settings);
  for (const std::string& path : settings.paths) {
    // Standard input and files named outright need no rule that selects them; just a directory
    // does.
    if (path == "-" || !namesDirectory(path)) continue;
    const FileProfile& profile = profiles.forDirectory(path);
    if (!profile.takesAny())
      return usageError(path + " is a directory, and the dictionary " +
                        profile.settings.compiledName +
                        " is no shipped one: say which files to take with --include=GLOB");
  }
  // --no-ignore is looked up in the profile of the directory being walked, not in the command's
  // settings, so a project file further down can switch the ignore rules off for its own part of
  // the tree.
  const NameFilter takes = [&profiles](const std::string& dir, std::string_view relative,
                                       std::string_view name, bool isDirectory) {
    return profiles.takes(dir, relative, name, isDirectory) &&
           (profiles.forDirectory(dir).settings.noIgnoreFlag ||
            !profiles.ignored(dir, name, isDirectory));
  };
  // The in-place run removes what an earlier one left when it was killed.
  std::vector<TreeFile> leftovers;
  std::vector<std::string> emptyRoots;
  // Outside an in-place run the walk gets a null pointer for the leftovers, the list stays empty
  // and the removal below has nothing to do.
  std::vector<TreeFile> files = collectFiles(
      settings.paths, takes, settings.inPlaceFlag ? &leftovers : nullptr,
      [&profiles](const std::string& dir, const std::vector<DirectoryEntry>& entries) {
        profiles.listed(dir, entries);
      },
      &emptyRoots);
  // Standard input by the name that --stdin-filename gives it, in messages and output too.
  if (!settings.stdinFilename.empty()) {
    // Done before the line ranges and profiles are looked up, since both go by file.path. From
    // here on the standardInput flag, not the path "-", tells that the bytes come from standard
    // input.
    for (TreeFile& file : files)
      if (file.standardInput) file.path = settings.stdinFilename;
  }
  for (const std::string& warning : profiles.takeWarnings()) writeMessage(warning);
  for (const std::string& dir : emptyRoots)
    writeMessage("recase: warning: " + dir +
                 ": no file taken (see --include, --exclude and --language)");
  // Stands before the removal of leftovers, so a run refused here has deleted nothing.
  if (!profiles.problem().empty()) return usageError(profiles.problem());
  for (const TreeFile& leftover : leftovers) {
    if (removeStaleNewFile(leftover.path, leftover.trusted))
      writeMessage("recase: removed " + shownName(leftover.path) +
                   ", a new file that an ended run left");
  }
  // Ranges by file.path, filled by either --lines or --changed-since; the two were refused
  // together above.
  std::map<std::string, std::vector<LineRange>> lines;
  if (!lineRanges.empty()) {
    for (const TreeFile& file : files) lines[file.path] = lineRanges;
  }
  if (!settings.changedSince.empty()) {
    const ChangedLines changed = changedLinesSince(settings.changedSince);
    if (!changed.error.empty()) return usageError(changed.error);
    for (const TreeFile& file : files) {
      if (file.standardInput) continue;
      // Compared by real path, because the same file can be named in several ways, such as a.pas
      // and ./a.pas. The result is stored under the path as given. A file without changed lines
      // gets no entry.
      const auto found = changed.byRealPath.find(realPath(file.path));
      if (found != changed.byRealPath.end()) lines[file.path] = found->second;
    }
  }
  // The conversions of the files, each dictionary (by its file and the spelling options) read
  // once, in the order of the files that use it first.
  struct Conversion {
    // The text mode stays out of the dictionary key: files that differ in it alone share one
    // dictionary but need two conversions. The settings pointer leads into a profile, so profiles
    // must outlive these entries.
    std::string dictionaryKey;
    const RunSettings* settings;
    TextMode textMode;
  };
  // Runs parallel to dictionarySettings: entry i of one belongs to entry i of the other, and both
  // must grow together.
  std::vector<std::string> dictionaryKeys;
  std::vector<const RunSettings*> dictionarySettings;
  std::vector<Conversion> conversionKeys;
  // One entry for each file, in the order of files: an index into conversionKeys, or kPassThrough
  // or kNoConversion. Each way through the loop below must push exactly one, or all later files
  // would get the wrong conversion.
  std::vector<std::size_t> conversionOf;
  conversionOf.reserve(files.size());
  for (const TreeFile& file : files) {
    const FileProfile& profile = profiles.forFile(file);
    // Standard input by a name that the selection leaves out goes through as it is.
    if (file.standardInput && !settings.stdinFilename.empty()) {
      // The name is what follows the last slash: for src/a.pas the slash is at 3 and the name is
      // a.pas. Without a slash the path is the name.
      const std::size_t slash = file.path.rfind('/');
      if (!profile.takes(file.path,
                         slash == std::string::npos ? file.path : file.path.substr(slash + 1),
                         false)) {
        conversionOf.push_back(kPassThrough);
        continue;
      }
    }
    const std::string& name = profile.dictionaryFor(file);
    if (name.empty()) {
      conversionOf.push_back(kNoConversion);
      continue;
    }
    const RunSettings& s = profile.settings;
    const std::string key = dictionaryKey(name, s);
    if (std::find(dictionaryKeys.begin(), dictionaryKeys.end(), key) == dictionaryKeys.end()) {
      dictionaryKeys.push_back(key);
      dictionarySettings.push_back(&s);
    }
    // Without -U or -D a file in a run on paths is converted as Unix text, whatever textMode holds
    // by default.
    const TextMode textMode = s.textModeGiven ? s.textMode : TextMode::Unix;
    const auto known = std::find_if(
        conversionKeys.begin(), conversionKeys.end(),
        [&](const Conversion& c) { return c.dictionaryKey == key && c.textMode == textMode; });
    // Taken before the push_back below, which may invalidate known. For a new conversion known is
    // the end, so the index equals the present size, the very place the new entry will get: with
    // two entries, index 2.
    conversionOf.push_back(static_cast<std::size_t>(known - conversionKeys.begin()));
    if (known == conversionKeys.end()) conversionKeys.push_back({key, &s, textMode});
  }
  // The profiles of files named (and of standard input's name) are made here first: their
  // project files' warnings and errors count as those of the walk.
  for (const std::string& warning : profiles.takeWarnings()) writeMessage(warning);
  if (!profiles.problem().empty()) return usageError(profiles.problem());
  // With no file to convert, the command's own settings still give one conversion. The dictionary
  // is thus read and can be refused even then, and conversions.front() below has something to
  // return.
  if (conversionKeys.empty()) {
    const TextMode textMode = settings.textModeGiven ? settings.textMode : TextMode::Unix;
    dictionaryKeys.push_back(dictionaryKey(settings.compiledName, settings));
    dictionarySettings.push_back(&settings);
    conversionKeys.push_back({dictionaryKeys.back(), &settings, textMode});
  }
  FileRunOptions options;
  options.mode = settings.checkFlag     ? FileMode::Check
                 : settings.diffFlag    ? FileMode::Diff
                 : settings.inPlaceFlag ? FileMode::InPlace
                 : settings.learnFlag   ? FileMode::Learn
                                        : FileMode::Print;
  options.learnAll = settings.learnAllFlag;
  // --report means one of two things: the learn report with --learn, the report of kept names with
  // --check.
  options.learnReport = settings.reportFlag && settings.learnFlag;
  options.keptNamesReport = settings.reportFlag && settings.checkFlag;
  options.scanMode = settings.scanMode;
  options.textMode = settings.textModeGiven ? settings.textMode : TextMode::Unix;
  options.outputName = settings.outputName;
  // Giving --stdin-filename makes the run quiet even without --quiet.
  options.quiet = settings.quietFlag || !settings.stdinFilename.empty();
  options.format = format;
  // The pointer is set whenever ranges were asked for, even if the map came out empty, so "no
  // changed lines" differs from "no limit". It points to a local map that has to live until the
  // run returns.
  if (!lineRanges.empty() || !settings.changedSince.empty()) options.lines = &lines;
  // The output is emptied when it is opened: a file that is also the output would be lost.
  if (!options.outputName.empty()) {
    for (const TreeFile& file : files) {
      if (!file.standardInput && sameRegularFile(file.path, options.outputName)) {
        writeMessage(shownName(file.path) + " is also the output file!");
        return kStatusSameFile;
      }
    }
  }
  // The conversions point into these loads, so they are not to be removed or replaced before the
  // run is over.
  std::deque<DictionaryLoad> loads;
  for (std::size_t i = 0; i < dictionaryKeys.size(); ++i) {
    const RunSettings& s = *dictionarySettings[i];
    const std::string name = dictionaryKeys[i].substr(0, dictionaryKeys[i].find('\0'));
    loads.push_back(readRunDictionary(name, s.spelling, s.scanMode));
    // All dictionaries are read before the first file is converted, so one refused dictionary
    // stops the run with no file rewritten.
    if (!loads.back().refusal.empty()) {
      writeMessage(loads.back().refusal);
      return kStatusRefused;
    }
  }
  std::vector<FileConversion> conversions;
  for (const Conversion& c : conversionKeys) {
    // The search always succeeds, since each conversion's key was put into dictionaryKeys before
    // the conversion was added.
    const std::size_t at = static_cast<std::size_t>(
        std::find(dictionaryKeys.begin(), dictionaryKeys.end(), c.dictionaryKey) -
        dictionaryKeys.begin());
    conversions.push_back({&loads[at].dictionary, c.settings->scanMode, c.textMode});
  }
  // runProgram has refused --lint together with a mode flag, so options.mode is Print here.
  if (settings.spelling.lintFlag)
    return lintTreeRun(settings.compiledName, settings.spelling, files,
                       conversions.front().dictionary->comments, options);
  return runOnFiles(files, conversions, conversionOf, options);
}

}  // namespace

void showHelp(const ProgramLocation& location) {
  const std::string name = location.dir + std::string(location.name.view()) + ".HLP";
  // Tested first because a reader that fails to open its file ends the process, whereas a missing
  // help file is to be passed over.
  if (!opensForReading(name)) return;
  LineReader help(name, kHelpPlace);
  OutputFile out("", kHelpOutputPlace);
  LineText line;
  while (!help.atEnd()) {
    help.readLine(line);
    out.writeLine(line.view());
  }
  help.close();
  out.close();
}

int runProgram(const ProgramLocation& location, std::span<const std::string_view> args) {
  const RunSettings settings = loadSettings(location, args);
  // Set before the first message, so that warnings and usage errors already end the way this run
  // needs.
  setMessageLineEnd(messageLineEnd(settings));
  for (const std::string& warning : settings.warnings) writeMessage(warning);
  // loadSettings stops at a bad line in an option file and returns what it has so far, without the
  // command line. Such half-filled settings must not choose a run.
  if (!settings.usageError.empty()) return usageError(settings.usageError);
  if (!settings.unknownOption.empty()) {
    const std::string where =
        settings.unknownOptionFile.empty() ? "" : " in " + settings.unknownOptionFile;
    return usageError("unknown option '" + settings.unknownOption + "'" + where);
  }
  // Catches words that were also applied as short options: -diff begins with -D and has turned on
  // DOS text by now, but the run ends here with "-diff is written --diff".
  if (!settings.misreadOption.empty()) return usageError(settings.misreadOption);
  const bool onPaths = isPathRun(settings);
  if (!settings.stdinFilename.empty() &&
      std::find(settings.paths.begin(), settings.paths.end(), "-") == settings.paths.end())
    return usageError("--stdin-filename=PATH names what - stands for: give - among the paths");
  // "recase --in-place *.pas" with a file -Dos.pas would turn on DOS text for every file, and
  // one named -help.pas would make it the help run.
  for (const std::string& option : settings.commandOptions) {
    // Stands before the help run, so that a file named -help.pas is reported instead of answered
    // with the help. Words after -- are paths and are not in commandOptions.
    if (onPaths && entryFacts(option, false).kind != EntryKind::Missing)
      return usageError(option + " is an option and also a file here: write ./" + option +
                        " for the file, or put -- before the paths");
  }
  if (settings.helpFlag) {
    showHelp(location);
    return settings.longHelpFlag ? kStatusLongHelp : kStatusHelp;
  }
  if (settings.versionFlag) {
    OutputFile out("", kVersionPlace);
    out.writeLine("recase " + std::string(kVersion));
    out.close();
    return kStatusConverted;
  }
  if (settings.spelling.explainFlag) {
    if (!settings.paths.empty() || settings.makeFlag)
      return usageError("--explain=WORD takes no paths and no -M");
    return explainRun(settings.compiledName, settings.spelling, settings.scanMode);
  }
  if (settings.spelling.lintFlag) {
    if (settings.checkFlag || settings.diffFlag || settings.inPlaceFlag || settings.learnFlag ||
        settings.reportFlag || settings.makeFlag || !settings.inputName.empty() ||
        !settings.outputName.empty() || !settings.formatName.empty())
      return usageError("--lint goes with paths or alone, not with another mode, -M, -R or -W");
    // Alone, --lint looks at the dictionary only; with paths it goes on to pathRun, which collects
    // the files first.
    if (settings.paths.empty()) return lintRun(settings.compiledName, settings.spelling, nullptr);
  }
  if (settings.lspFlag) {
    // onPaths covers the mode flags as well as the paths.
    if (onPaths || settings.makeFlag || !settings.inputName.empty() || !settings.outputName.empty())
      return usageError(
          "--lsp takes no paths, modes, -M, -R or -W: it serves on the standard "
          "streams");
    return languageServerRun(location, settings);
  }
  if (onPaths) return pathRun(location, settings);
  // The options of a run on paths, said rather than left unread by the other runs.
  if (!settings.formatName.empty()) return usageError("--format goes with --check");
  if (!settings.lineRanges.empty())
    return usageError("--lines works on one file or - (not with --learn)");
  if (!settings.changedSince.empty())
    return usageError("--changed-since works on paths: give . or the files");
  if (settings.makeFlag) {
    const std::string programName =
        std::string(location.name.view()) + std::string(location.ext.view());
    // An empty text means success; notes are written as they come, through the callback.
    const std::string refusal =
        compileDictionaries(settings.commentListName, settings.listNames, settings.compiledName,
                            programName, [](const std::string& note) { writeMessage(note); });
    if (!refusal.empty()) {
      writeMessage(refusal);
      return kStatusRefused;
    }
    return kStatusCompiled;
  }
  // An input that does not open gets its own status here, before the output is touched.
  if (!settings.inputName.empty() && !opensForReading(settings.inputName)) {
    writeMessage(settings.inputName + " is not exsisted!");
    return kStatusNoInput;
  }
  // An empty input name stands for standard input, as the message shows. The test must come before
  // conversionRun, where the output is opened.
  if (sameRegularFile(settings.inputName, settings.outputName)) {
    const std::string input = settings.inputName.empty() ? "standard input" : settings.inputName;
    writeMessage(input + " is also the output file!");
    return kStatusSameFile;
  }
  // Just a hint for someone at a terminal; the run goes on and waits for input.
  if (settings.inputName.empty() && standardInputIsTerminal())
    writeMessage("recase: reading standard input (end it with Ctrl-D; see recase --help)");
  return conversionRun(settings);
}

}  // namespace recase
