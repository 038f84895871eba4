/*
 * Collects the options that shape a run's spellings and carries out the work that depends on them:
 * loading the dictionary, explaining one word, linting the layers. applySpellingOption fills a
 * SpellingSettings; the run functions then turn it into one ordered list of compiled files, read
 * them all and pass them on with the spelling choices. Position in that list is what ties a loaded
 * layer to its file name, so the order must be the same everywhere. If one layer is refused, the
 * run gets the refusal and no partial set of layers.
 */
#include "driver/spelling_options.h"

#include <utility>

#include "dictionary/dictionary_compiler.h"
#include "driver/run_tally.h"
#include "driver/runs.h"
#include "platform/fail_places.h"
#include "platform/output_file.h"
#include "platform/standard_error.h"
#include "text/path.h"

namespace recase {
namespace {

// Written in capitals because they are compared with the upper-cased option. The "=" belongs to
// the prefix, so the value starts right after it.
constexpr std::string_view kLayerOption = "--LAYER=";
constexpr std::string_view kFallbackOption = "--FALLBACK=";
constexpr std::string_view kKeepListOption = "--KEEP-LIST=";

// The compiled file of the dictionary base `base`, as -P names it: the extension dropped, the
// name cut to 8 bytes.
std::string compiledNameOf(std::string_view base) {
  // For example "dic/verylongname.x" becomes "dic/verylong.$$$".
  const PathParts parts = splitPath(base);
  return parts.dir + std::string(parts.name.view()) + ".$$$";
}

// The value of `option` when `upper` begins with `prefix` and goes on past it; else empty.
std::string_view valueAfter(std::string_view prefix, std::string_view option,
                            std::string_view upper) {
  // `upper` decides the match and `option` supplies the value in its own letter case, so both must
  // have the same length. "--LAYER=" with nothing after it gives empty, just like a different
  // option. The result points into `option` and must not outlive it.
  if (upper.size() <= prefix.size() || upper.substr(0, prefix.size()) != prefix) return {};
  return option.substr(prefix.size());
}

// The layers' files in the order they are consulted; the -P one is the layer numbered
// settings.layerNames.size().
std::vector<std::string> layerFiles(const std::string& compiledName,
                                    const SpellingSettings& settings) {
  // With layers a and b, fallback c and -P dictionary p the list is a, b, p, c, and p has index 2,
  // the number of layer names.
  std::vector<std::string> names = settings.layerNames;
  names.push_back(compiledName);
  names.insert(names.end(), settings.fallbackNames.begin(), settings.fallbackNames.end());
  return names;
}

// The layers read, or the first refusal.
struct LayersRead {
  // When `refusal` is empty, layers[i] was read from names[i]; explainRun depends on this to name
  // the file of a layer.
  std::vector<CompiledDictionary> layers;
  std::string refusal;
};
LayersRead readLayers(const std::vector<std::string>& names) {
  LayersRead read;
  for (const std::string& name : names) {
    DictionaryLoad load = readCompiledDictionary(name, TableForm::Packed);
    if (!load.refusal.empty()) {
      read.refusal = std::move(load.refusal);
      // The layers read before the refusal are dropped, so a caller never works with an incomplete
      // list.
      read.layers.clear();
      return read;
    }
    read.layers.push_back(std::move(load.dictionary));
  }
  return read;
}

// The choices with the words of the keep lists added.
SpellingChoices choicesWithKeepLists(const SpellingSettings& settings) {
  // A copy, so the words from the files do not pile up in the settings when several runs use them.
  SpellingChoices choices = settings.choices;
  for (const std::string& name : settings.keepListNames)
    readKeepList(name, choices.keep, [](const std::string& note) { writeMessage(note); });
  return choices;
}

// There is no default label, so compilers that check enum switches can warn when a new policy is
// added without a name here.
std::string_view caseName(LetterCase policy) {
  switch (policy) {
    case LetterCase::Upper:
      return "upper case";
    case LetterCase::Lower:
      return "lower case";
    case LetterCase::Capitalized:
      return "capitalized";
    case LetterCase::AsListed:
      break;
  }
  return "as listed";
}

}  // namespace

// Returns true when the option is one of these, even if its value is bad; `error` then holds the
// reason. False means that the caller must look elsewhere, which also happens for a prefix without
// a value. A good option leaves `error` untouched, so an earlier message stays.
bool applySpellingOption(std::string_view option, std::string_view upper,
                         SpellingSettings& settings, std::string& error) {
  if (const std::string_view v = valueAfter(kLayerOption, option, upper); !v.empty()) {
    // Repeated options add up, and the layer given first is consulted first.
    settings.layerNames.push_back(compiledNameOf(v));
  } else if (const std::string_view f = valueAfter(kFallbackOption, option, upper); !f.empty()) {
    settings.fallbackNames.push_back(compiledNameOf(f));
  } else if (const std::string_view k = valueAfter(kKeepListOption, option, upper); !k.empty()) {
    // Kept as written, unlike a layer's name: no extension is dropped or added and nothing is cut.
    settings.keepListNames.emplace_back(k);
  } else if (const std::string_view w = valueAfter("--KEEP=", option, upper); !w.empty()) {
    if (isIdentLine(w))
      settings.choices.keep.emplace_back(w);
    else
      error = std::string(option) + ": not an identifier of up to " +
              std::to_string(kMaxIdentBytes) + " bytes";
  } else if (upper == "--LINT") {
    settings.lintFlag = true;
  } else if (const std::string_view e = valueAfter("--EXPLAIN=", option, upper); !e.empty()) {
    settings.explainFlag = true;
    // The word is not checked here; explainRun answers for one that is no identifier. A later
    // --explain replaces an earlier one.
    settings.explainWord = e;
  } else {
    // The index numbers the tables as explainRun reads them: 0 for keywords, 1 for identifiers.
    for (std::size_t t = 0; t < 2; ++t) {
      const std::string_view prefix = t == 0 ? "--KEYWORD-CASE=" : "--IDENTIFIER-CASE=";
      const std::string_view c = valueAfter(prefix, option, upper);
      if (c.empty()) continue;
      // An unknown policy name leaves the table's earlier policy in place and only sets `error`.
      if (const std::optional<LetterCase> policy = letterCaseNamed(c))
        settings.choices.cases[t] = *policy;
      else
        error =
            std::string(option) + ": the value is none of as-listed, upper, lower and capitalized";
      return true;
    }
    return false;
  }
  return true;
}

// With `dir` "/proj/", "--layer=own/x" becomes "--layer=/proj/own/x". `dir` must end with a slash,
// as the parts are simply joined. A value that begins with "/" stays as it is, and so does --keep,
// whose value is a word and not a path.
std::string optionInDirectory(const std::string& option, std::string_view dir) {
  const std::string upper = upperCase(option);
  for (const std::string_view prefix : {kLayerOption, kFallbackOption, kKeepListOption}) {
    const std::string_view v = valueAfter(prefix, option, upper);
    if (!v.empty() && v.front() != '/')
      return option.substr(0, prefix.size()) + std::string(dir) + std::string(v);
  }
  return option;
}

DictionaryLoad readRunDictionary(const std::string& compiledName, const SpellingSettings& settings,
                                 ScanMode mode) {
  // With nothing to merge and no choice that alters spellings, the compiled file is used directly
  // and the layering is skipped.
  if (settings.layerNames.empty() && settings.fallbackNames.empty() &&
      settings.keepListNames.empty() && !changesSpellings(settings.choices))
    return readCompiledDictionary(compiledName, TableForm::Packed);
  const SpellingChoices choices = choicesWithKeepLists(settings);
  DictionaryLoad load;
  const LayersRead read = readLayers(layerFiles(compiledName, settings));
  if (!read.refusal.empty()) {
    load.refusal = read.refusal;
    return load;
  }
  // The second argument is the index of the -P dictionary in read.layers, by the order that
  // layerFiles sets.
  LayeredDictionary layered =
      layerDictionaries(read.layers, settings.layerNames.size(), choices, mode);
  load.dictionary = std::move(layered.dictionary);
  // The dictionary has been moved into `load` even when the merge was refused, so callers must
  // look at `refusal` before using it. Only this refusal gets the program's name here; one from
  // reading a layer is passed on unchanged.
  if (!layered.refusal.empty()) load.refusal = "recase: " + layered.refusal;
  return load;
}

int explainRun(const std::string& compiledName, const SpellingSettings& settings, ScanMode mode) {
  const std::string& word = settings.explainWord;
  const std::vector<std::string> names = layerFiles(compiledName, settings);
  const SpellingChoices choices = choicesWithKeepLists(settings);
  const LayersRead read = readLayers(names);
  if (!read.refusal.empty()) {
    writeMessage(read.refusal);
    return kStatusRefused;
  }
  std::string line;
  if (!isIdentLine(word)) {
    std::string shown = word;  // one line, and nothing sent to a terminal
    // Without the cast, a byte such as 0xE9 is negative where char is signed, would count as less
    // than 0x20, and letters beyond ASCII would turn into question marks.
    for (char& c : shown)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    line = shown + ": not an identifier of up to " + std::to_string(kMaxIdentBytes) +
           " bytes; never respelled";
  } else {
    const SpellingSource source = spellingSource(word, read.layers, choices, mode);
    switch (source.kind) {
      case SpellingSource::Kind::Kept:
        line = word + " -> " + word + ": kept (--keep or a keep list)";
        break;
      case SpellingSource::Kind::Unlisted:
        line =
            word + " -> " + word + ": in none of the " + std::to_string(names.size()) + " layers";
        break;
      case SpellingSource::Kind::Listed: {
        const LetterCase policy = choices.cases[source.table];
        // Layers are counted from 0 inside and from 1 in the output: index 1 of three files prints
        // "layer 2 of 3", followed by names[1].
        line = word + " -> " + source.spelling + ": layer " + std::to_string(source.layer + 1) +
               " of " + std::to_string(names.size()) + ", " + names[source.layer] + ", " +
               (source.table == 0 ? "keyword" : "identifier") + " list, entry " + source.entry;
        if (policy != LetterCase::AsListed)
          line += ", " + std::string(caseName(policy)) + " by " +
                  (source.table == 0 ? "--keyword-case" : "--identifier-case");
        break;
      }
    }
  }
  OutputFile out("", kExplainPlace);
  out.write(line + "\n");
  out.close();
  // A word that is kept, unlisted or no identifier still counts as an answer; only a refused layer
  // gives another status.
  return kStatusConverted;
}

// `met` is handed to lintLayers as it comes; lintTreeRun passes the identifiers found in a set of
// files.
int lintRun(const std::string& compiledName, const SpellingSettings& settings,
            const std::unordered_set<std::string>* met) {
  const std::vector<std::string> names = layerFiles(compiledName, settings);
  const SpellingChoices choices = choicesWithKeepLists(settings);
  const LayersRead read = readLayers(names);
  if (!read.refusal.empty()) {
    writeMessage(read.refusal);
    return kStatusRefused;
  }
  const std::vector<std::string> findings = lintLayers(read.layers, names, choices, met);
  OutputFile out("", kExplainPlace);
  for (const std::string& line : findings) out.write(line + "\n");
  out.close();
  return findings.empty() ? kStatusConverted : kStatusChangesFound;
}

// Runs in two steps: a walk over the files gathers their identifiers in `met`, then lintRun judges
// the layers with that set. `options` is taken by value because the walk overrides several of its
// fields, which the caller must not see.
int lintTreeRun(const std::string& compiledName, const SpellingSettings& settings,
                std::vector<TreeFile>& files, const CommentTable& comments,
                FileRunOptions options) {
  // With no spellings at all, the census keeps every identifier it meets.
  CompiledDictionary commentsOnly;
  commentsOnly.comments = comments;
  std::unordered_set<std::string> met;
  options.mode = FileMode::Learn;
  options.learnAll = true;
  options.learnReport = false;
  options.quiet = true;
  // The walk writes through this pointer, so `met` has to stay alive until runOnFiles returns.
  options.identifiersMet = &met;
  const FileConversion conversions[] = {{&commentsOnly, options.scanMode, options.textMode}};
  // One entry per file, all 0, because every file uses the single conversion above.
  const std::vector<std::size_t> conversionOf(files.size(), 0);
  const int walked = runOnFiles(files, conversions, conversionOf, options);
  // Files that failed do not stop the lint, which goes on with the identifiers that were met. Any
  // other bad status ends the run before the layers are read.
  if (walked != kStatusConverted && walked != kStatusFilesFailed) return walked;
  const int linted = lintRun(compiledName, settings, &met);
  // Failed files take precedence over the lint's own status, though its findings have been written
  // by then.
  return walked == kStatusFilesFailed ? walked : linted;
}

}  // namespace recase
