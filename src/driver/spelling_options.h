// The options that choose how the dictionaries spell (layers, kept words, letter cases), the
// reading of a run's dictionary by them, and the run that explains one word's spelling.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "dictionary/compiled_dictionary.h"
#include "dictionary/spelling_layers.h"
#include "driver/file_runs.h"
#include "driver/tree_walk.h"
#include "text/byte_class.h"

namespace recase {

struct SpellingSettings {
  std::vector<std::string> layerNames;     // --layer=BASE, compiled files read before -P's
  std::vector<std::string> fallbackNames;  // --fallback=BASE, read after it
  SpellingChoices choices;                 // --keyword-case, --identifier-case, --keep
  std::vector<std::string> keepListNames;  // --keep-list=FILE
  bool explainFlag = false;                // --explain=WORD
  std::string explainWord;
  bool lintFlag = false;  // --lint
};

// Applies `option` when its upper case `upper` is one of "--LAYER=", "--FALLBACK=",
// "--KEYWORD-CASE=", "--IDENTIFIER-CASE=", "--KEEP=", "--KEEP-LIST=" or "--EXPLAIN=" and a
// value, or is "--LINT"; `error` is then the reason of the usage error for a value that cannot
// be used, or stays as it was. False for any other option.
bool applySpellingOption(std::string_view option, std::string_view upper,
                         SpellingSettings& settings, std::string& error);

// `option` of an option file in the directory `dir`, with a relative path given to --layer,
// --fallback or --keep-list taken from `dir`; any other option as it is.
std::string optionInDirectory(const std::string& option, std::string_view dir);

// The dictionary of a run whose -P dictionary is `compiledName`, in the packed form: that file
// as it is read when `settings` asks for nothing else; else the layers (--layer files in order,
// then `compiledName`, then the --fallback files) as layerDictionaries makes them, with the
// words of the keep lists kept too. Refused as a read of any of the files refuses it; a line
// of a keep list that is no word is named on standard error.
DictionaryLoad readRunDictionary(const std::string& compiledName, const SpellingSettings& settings,
                                 ScanMode mode);

// The --explain run: one line on standard output saying which layer, list and entry spell
// settings.explainWord, that it is kept, or that no layer holds it; status 0, or the status of
// a refusal.
int explainRun(const std::string& compiledName, const SpellingSettings& settings, ScanMode mode);

// The --lint run: the findings of lintLayers over the run's layers, one a line on standard
// output, with `met` (see lintLayers) when it is given; status 1 when there is any, else 0, or
// the status of a refusal.
int lintRun(const std::string& compiledName, const SpellingSettings& settings,
            const std::unordered_set<std::string>* met);

// --lint on paths: the files walked as --learn walks them, in code text by `comments`, for the
// identifiers met there, and then lintRun with them. The status is that of lintRun, or 16 when
// a file was refused or could not be read (each named on standard error), or that of an
// interrupted walk.
int lintTreeRun(const std::string& compiledName, const SpellingSettings& settings,
                std::vector<TreeFile>& files, const CommentTable& comments, FileRunOptions options);

}  // namespace recase
