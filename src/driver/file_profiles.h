// The settings that say how each file of a run on paths is taken and converted: those of the
// nearest project file above the file, under the command line's options.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "driver/file_languages.h"
#include "driver/git_ignore.h"
#include "driver/settings.h"
#include "driver/tree_walk.h"
#include "text/path.h"

namespace recase {

// The rules that choose a file's dictionary by its name: with `ownRules` the --language ones of
// `settings`, the last one given first; then with `shipped` those of the shipped languages.
std::vector<LanguageRule> languageRules(const ProgramLocation& location,
                                        const RunSettings& settings, bool ownRules, bool shipped);

// The settings of the files below one project file (or below none).
struct FileProfile {
  RunSettings settings;  // defaults, recase.CFG, the project file, the command line's options
  LanguageChoice choice{{}, ""};
  bool byName = false;                       // the dictionary chosen by the file's name
  std::vector<std::string> shippedIncludes;  // -P's own shipped names, when -P is given

  // True when a walk takes the entry `name` (a file, or with `isDirectory` a directory to walk)
  // whose path from the walked directory is `relative`: not excluded, and a file that the
  // includes, or without them the languages, take.
  // A project file's own patterns match the path from the project file's directory instead,
  // `projectRelative` when it is given (empty: the entry lies outside that directory).
  bool takes(std::string_view relative, std::string_view name, bool isDirectory,
             const std::string* projectRelative = nullptr) const;
  std::string projectDir;  // the real path of the project file's directory, with its "/"
  // The compiled dictionary of `file`; empty when none takes its name.
  const std::string& dictionaryFor(const TreeFile& file) const;
  // True when a directory may be walked: some names are taken.
  bool takesAny() const;
};

class FileProfiles {
 public:
  // `run` is the run's settings as loadSettings made them; the profile of its project file is
  // made from them, and the others from the same command-line options.
  FileProfiles(const ProgramLocation& location, const RunSettings& run);

  // The profile of the files in directory `dir` (as the paths name it; "" the current one).
  const FileProfile& forDirectory(const std::string& dir);
  // Learns from the walk's listing of directory `dir` what the profiles of it and of its
  // subdirectories need, so that they are found without looking again.
  void listed(const std::string& dir, const std::vector<DirectoryEntry>& entries);
  // What the profile of directory `dir` (as the walk names it) says of its entry `name`, whose
  // path from the walked directory is `relative`: FileProfile::takes, with the path from the
  // project file's directory for the project file's patterns.
  bool takes(const std::string& dir, std::string_view relative, std::string_view name,
             bool isDirectory);
  // True when git ignores the entry `name` (a directory with `isDirectory`) of the directory
  // `dir` (as the walk names it, asked for with forDirectory first): in a git work tree, by the
  // .gitignore files of `dir` and of each directory above it up to the work tree's top, the
  // nearest one that has a say deciding, and below them the repository's info/exclude and the
  // user's excludes file (see repositoryIgnoreRules). Outside a work tree nothing is ignored.
  bool ignored(const std::string& dir, std::string_view name, bool isDirectory);
  // The profile of `file` (standard input: that of the current directory, or of the directory
  // of the name that --stdin-filename gave it as its path).
  const FileProfile& forFile(const TreeFile& file);

  // The first usage error of a project file met so far (its line, as the run writes it), and
  // whether it is an unknown option; empty when there is none.
  const std::string& problem() const { return problem_; }
  // The warnings of the project files met so far that the run has not written yet.
  std::vector<std::string> takeWarnings();

 private:
  const FileProfile& make(const std::string& projectName);
  // The project file that governs the directory `real` (a real path; `named` another name of
  // it), or empty.
  const std::string& projectFileAbove(const std::string& real, const std::string& named);

  struct Directory {
    std::string real;  // its real path; empty when it cannot be had
    const FileProfile* profile;
  };

  const ProgramLocation& location_;
  const RunSettings& run_;
  std::deque<FileProfile> profiles_;
  std::map<std::string, const FileProfile*> byProjectFile_;
  std::unordered_map<std::string, Directory> byDirectory_;     // by the name the paths give it
  std::unordered_map<std::string, std::string> projectAbove_;  // by real path
  // What the walk's listings told, by the names the walk gives: the real paths of directories
  // not yet asked for, and the directories listed, with whether they hold the project file
  // and a ".git".
  std::unordered_map<std::string, std::string> realOf_;
  struct Listing {
    bool projectFile = false, repositoryRoot = false, gitIgnore = false;
  };
  // The .gitignore rules of a directory, by its real path, with those of the one above it.
  struct IgnoreNode {
    std::string real;
    bool repositoryRoot = false;
    bool inWorkTree = false;
    std::vector<IgnoreRule> rules;
    // A work tree's top: the rules of the repository and of the user, below all .gitignore files.
    std::vector<IgnoreRule> repositoryRules, userRules;
    const IgnoreNode* parent = nullptr;  // none above a work tree's top
  };
  const IgnoreNode& ignoreNode(const std::string& real, const std::string& named);
  std::unordered_map<std::string, IgnoreNode> ignoreNodes_;  // (its nodes stay in place)
  std::unordered_map<std::string, Listing> listings_;
  std::string problem_;
  std::vector<std::string> warnings_;
  std::string lastDir_;  // the directory asked for last, and its profile
  const FileProfile* last_ = nullptr;
  std::string ignoredDir_;  // the directory asked for last by ignored, and its node
  const IgnoreNode* ignoredNode_ = nullptr;
};

}  // namespace recase
