#include "driver/file_profiles.h"

#include <algorithm>
#include <utility>

#include "driver/shipped_languages.h"
#include "platform/file_search.h"
#include "platform/read_file.h"
#include "platform/tree_files.h"
#include "text/byte_class.h"
#include "text/glob_match.h"

namespace recase {
namespace {

bool included(std::string_view name, const std::vector<std::string>& includes) {
  return std::any_of(includes.begin(), includes.end(),
                     [name](const std::string& pattern) { return globMatches(pattern, name); });
}

// Whether one of `patterns` takes the entry `name` whose path from the walked directory is
// `relative`, as .gitignore patterns take it: one with a "/" but at its end matches the path
// ("sub/*.pas", "/top.pas", "**/gen/*.pas"), any other the name; one that ends with "/" only a
// directory.
bool matchesAny(const std::vector<std::string>& patterns, std::string_view relative,
                std::string_view name, bool isDirectory) {
  for (std::string_view pattern : patterns) {
    if (pattern.ends_with('/')) {
      if (!isDirectory) continue;
      pattern.remove_suffix(1);
    }
    if (pattern.find('/') == std::string_view::npos) {
      if (globMatches(pattern, name)) return true;
      continue;
    }
    if (pattern.starts_with('/')) pattern.remove_prefix(1);
    if (pathGlobMatches(pattern, relative)) return true;
  }
  return false;
}

// The compiled dictionary of a shipped language, next to the program (the default one under the
// program's own name).
std::string shippedCompiledName(const ProgramLocation& location, const ShippedLanguage& language) {
  const bool first = &language == shippedLanguages().data();
  return location.dir + std::string(first ? location.name.view() : language.name) + ".$$$";
}

// The compiled dictionary that a --language value names: a shipped language, or the base of a
// dictionary's files as -P takes it.
std::string compiledNameOf(const ProgramLocation& location, std::string_view value) {
  const std::string upper = upperCase(value);
  for (const ShippedLanguage& language : shippedLanguages())
    if (upperCase(language.name) == upper) return shippedCompiledName(location, language);
  const PathParts parts = splitPath(value);
  return parts.dir + std::string(parts.name.view()) + ".$$$";
}

// The file names that a walk takes with the dictionary of `settings` when it is a shipped one
// (each as the list writes it and in capitals); none for a dictionary of one's own.
std::vector<std::string> shippedIncludes(const ProgramLocation& location,
                                         const RunSettings& settings) {
  // The compiled file by its directory's real path, as the program's own directory is known: a
  // relative -P or a linked directory names the same file.
  const std::string& named = settings.compiledName;
  const std::size_t slash = named.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : named.substr(0, slash + 1);
  std::string compiled = realDirectory(dir);
  if (compiled.empty()) {
    compiled = named;
  } else {
    if (!compiled.ends_with('/')) compiled += '/';
    compiled += named.substr(dir.size());
  }
  for (const ShippedLanguage& language : shippedLanguages()) {
    if (compiled != shippedCompiledName(location, language)) continue;
    std::vector<std::string> includes;
    for (std::string_view glob : language.globs) includes.emplace_back(glob);
    for (std::string_view glob : language.globs) includes.push_back(upperCase(glob));
    return includes;
  }
  return {};
}

// The directory part of `path` as the walk names a directory ("" for a name without one).
std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::vector<LanguageRule> languageRules(const ProgramLocation& location,
                                        const RunSettings& settings, bool ownRules, bool shipped) {
  std::vector<LanguageRule> rules;
  if (ownRules) {
    for (auto it = settings.languages.rbegin(); it != settings.languages.rend(); ++it)
      rules.push_back({it->glob, compiledNameOf(location, it->dictionary)});
  }
  if (shipped) {
    for (const ShippedLanguage& language : shippedLanguages()) {
      if (!language.byDefault) continue;
      const std::string compiled = shippedCompiledName(location, language);
      for (const std::string_view glob : language.globs)
        rules.push_back({std::string(glob), compiled});
    }
  }
  return rules;
}

bool FileProfile::takes(std::string_view relative, std::string_view name, bool isDirectory,
                        const std::string* projectRelative) const {
  const std::string_view fromExcludes =
      projectRelative != nullptr && !settings.commandExcludes ? *projectRelative : relative;
  if (matchesAny(settings.excludes, fromExcludes, name, isDirectory)) return false;
  if (isDirectory) return true;
  const std::string_view fromIncludes =
      projectRelative != nullptr && !settings.commandIncludes ? *projectRelative : relative;
  if (!settings.includes.empty()) return matchesAny(settings.includes, fromIncludes, name, false);
  return included(name, shippedIncludes) || choice.takesName(name);
}

bool FileProfiles::takes(const std::string& dir, std::string_view relative, std::string_view name,
                         bool isDirectory) {
  const FileProfile& profile = forDirectory(dir);
  if (profile.projectDir.empty()) return profile.takes(relative, name, isDirectory);
  // The path of the entry from the project file's directory, by the real paths.
  const std::string& real = byDirectory_.find(dir)->second.real;
  std::string fromProject;
  const std::string path = (real == "/" ? "" : real) + "/" + std::string(name);
  if (path.starts_with(profile.projectDir)) fromProject = path.substr(profile.projectDir.size());
  return profile.takes(relative, name, isDirectory, &fromProject);
}

const std::string& FileProfile::dictionaryFor(const TreeFile& file) const {
  // Standard input has no name to choose by, unless --stdin-filename gave it one.
  if (file.standardInput && file.path == "-") return settings.compiledName;
  return choice.dictionaryFor(file.path);
}

bool FileProfile::takesAny() const {
  return !settings.includes.empty() || !shippedIncludes.empty() || byName ||
         !settings.languages.empty();
}

FileProfiles::FileProfiles(const ProgramLocation& location, const RunSettings& run)
    : location_(location), run_(run) {}

const FileProfile& FileProfiles::make(const std::string& projectName) {
  if (const auto known = byProjectFile_.find(projectName); known != byProjectFile_.end())
    return *known->second;
  FileProfile& profile = profiles_.emplace_back();
  byProjectFile_.emplace(projectName, &profile);
  if (projectName == run_.projectName) {
    profile.settings = run_;
  } else {
    profile.settings = projectSettings(location_, run_.commandOptions, projectName);
    const RunSettings& s = profile.settings;
    warnings_.insert(warnings_.end(), s.warnings.begin(), s.warnings.end());
    if (problem_.empty()) {
      if (!s.usageError.empty()) {
        problem_ = s.usageError;
      } else if (!s.unknownOption.empty()) {
        problem_ = "unknown option '" + s.unknownOption + "' in " + s.unknownOptionFile;
      } else if (!s.misreadOption.empty()) {
        problem_ = s.misreadOption;
      }
    }
  }
  if (!projectName.empty()) profile.projectDir = projectName.substr(0, projectName.rfind('/') + 1);
  const RunSettings& s = profile.settings;
  // Each file's dictionary: by the file's name, unless -P names one for every file (--learn and
  // --lint go with one dictionary); --language rules come first, the last one given first.
  const bool oneDictionary = s.learnFlag || s.spelling.lintFlag;
  profile.byName = !s.dictionaryGiven && !oneDictionary;
  std::vector<LanguageRule> rules = languageRules(location_, s, !oneDictionary, profile.byName);
  if (!profile.byName) profile.shippedIncludes = shippedIncludes(location_, s);
  // A file that no rule takes: the one dictionary, or the default one for the files that
  // --include takes; none for a name no shipped language has.
  const bool withFallback = !profile.byName || !s.includes.empty();
  profile.choice = LanguageChoice(std::move(rules), withFallback ? s.compiledName : "");
  return profile;
}

const FileProfile& FileProfiles::forDirectory(const std::string& dir) {
  // A walk asks for each entry of a directory in turn.
  if (last_ != nullptr && dir == lastDir_) return *last_;
  if (const auto known = byDirectory_.find(dir); known != byDirectory_.end()) {
    lastDir_ = dir;
    last_ = known->second.profile;
    return *last_;
  }
  std::string real;
  if (const auto told = realOf_.find(dir); told != realOf_.end()) real = told->second;
  // Else the real path follows from the nearest directory above it whose real path is known (the
  // walk meets a tree from its top), when each part between is a plain name of a directory, no
  // link; any other directory is resolved.
  std::size_t from = std::string::npos;  // where the parts after the known directory begin
  for (std::size_t slash = real.empty() ? dir.rfind('/') : std::string::npos;
       slash != std::string::npos && slash > 0; slash = dir.rfind('/', slash - 1)) {
    const auto known = byDirectory_.find(dir.substr(0, slash));
    if (known == byDirectory_.end()) continue;
    if (!known->second.real.empty()) {
      real = known->second.real == "/" ? "" : known->second.real;
      from = slash;
    }
    break;
  }
  for (std::size_t at = from; at != std::string::npos;) {
    const std::size_t next = dir.find('/', at + 1);
    const std::size_t end = next == std::string::npos ? dir.size() : next;
    const std::string_view part = std::string_view(dir).substr(at + 1, end - at - 1);
    if (part.empty() || part == "." || part == ".." ||
        entryFacts(dir.substr(0, end), false).kind != EntryKind::Directory) {
      real.clear();
      break;
    }
    real += dir.substr(at, end - at);
    at = next;
  }
  if (real.empty()) real = realDirectory(dir);
  const std::string projectName = real.empty() ? run_.projectName : projectFileAbove(real, dir);
  const FileProfile& profile = make(projectName);
  byDirectory_.emplace(dir, Directory{real, &profile});
  lastDir_ = dir;
  last_ = &profile;
  return profile;
}

const std::string& FileProfiles::projectFileAbove(const std::string& real,
                                                  const std::string& named) {
  // Upward until a directory already known, one that holds the file, or a repository's root;
  // the directories on the way then share the answer. No recursion, however deep the tree.
  std::vector<std::string> chain;
  std::string dir = real;
  std::string found;
  for (;;) {
    if (const auto known = projectAbove_.find(dir); known != projectAbove_.end()) {
      found = known->second;
      break;
    }
    chain.push_back(dir);
    bool repositoryRoot = false;
    const auto listing = chain.size() == 1 ? listings_.find(named) : listings_.end();
    if (listing != listings_.end()) {
      repositoryRoot = listing->second.repositoryRoot;
      found = listing->second.projectFile
                  ? (dir == "/" ? "" : dir) + "/" + std::string(kProjectFileName)
                  : "";
    } else {
      found =
          fileInDirectory(kProjectFileName, dir, chain.size() == 1 ? named : dir, repositoryRoot);
    }
    if (!found.empty() || repositoryRoot || dir == "/") break;
    const std::size_t slash = dir.rfind('/');
    dir = slash == 0 ? "/" : dir.substr(0, slash);
  }
  for (const std::string& on : chain) projectAbove_.emplace(on, found);
  return projectAbove_.find(real)->second;
}

const FileProfile& FileProfiles::forFile(const TreeFile& file) {
  if (file.standardInput && file.path == "-") return forDirectory("");
  return forDirectory(directoryOf(file.path));
}

void FileProfiles::listed(const std::string& dir, const std::vector<DirectoryEntry>& entries) {
  Listing listing;
  for (const DirectoryEntry& entry : entries) {
    // Any entry of that name but a directory is the project file, as the search takes it.
    if (entry.name == kProjectFileName) listing.projectFile = entry.kind != EntryKind::Directory;
    if (entry.name == ".git") listing.repositoryRoot = true;
    if (entry.name == ".gitignore") listing.gitIgnore = true;
  }
  listings_[dir] = listing;
  forDirectory(dir);
  const std::string& real = byDirectory_.find(dir)->second.real;
  if (real.empty()) return;
  // A subdirectory listed is no link: its real path is this one's and its name.
  for (const DirectoryEntry& entry : entries) {
    if (entry.kind == EntryKind::Directory && !entry.name.starts_with('.'))
      realOf_[joinPath(dir, entry.name)] = (real == "/" ? "" : real) + "/" + entry.name;
  }
}

const FileProfiles::IgnoreNode& FileProfiles::ignoreNode(const std::string& real,
                                                         const std::string& named) {
  // Upward to a directory known, a work tree's top or the root, then down again, each node made
  // once its parent is; no recursion, however deep the tree.
  std::vector<std::string> chain;
  for (std::string dir = real;;) {
    if (ignoreNodes_.count(dir) != 0) break;
    chain.push_back(dir);
    bool repositoryRoot = false;
    const auto listing = chain.size() == 1 ? listings_.find(named) : listings_.end();
    if (listing != listings_.end()) {
      repositoryRoot = listing->second.repositoryRoot;
    } else {
      fileInDirectory(".gitignore", dir, chain.size() == 1 ? named : dir, repositoryRoot);
    }
    if (repositoryRoot || dir == "/") break;
    const std::size_t slash = dir.rfind('/');
    dir = slash == 0 ? "/" : dir.substr(0, slash);
  }
  for (auto dir = chain.rbegin(); dir != chain.rend(); ++dir) {
    IgnoreNode node;
    node.real = *dir;
    const bool first = dir + 1 == chain.rend();
    const auto listing = first ? listings_.find(named) : listings_.end();
    bool hasRules = false;
    if (listing != listings_.end()) {
      node.repositoryRoot = listing->second.repositoryRoot;
      hasRules = listing->second.gitIgnore;
    } else {
      hasRules =
          !fileInDirectory(".gitignore", *dir, first ? named : *dir, node.repositoryRoot).empty();
    }
    if (!node.repositoryRoot && *dir != "/") {
      const std::size_t slash = dir->rfind('/');
      const auto parent = ignoreNodes_.find(slash == 0 ? "/" : dir->substr(0, slash));
      if (parent != ignoreNodes_.end() && parent->second.inWorkTree) node.parent = &parent->second;
    }
    node.inWorkTree = node.repositoryRoot || node.parent != nullptr;
    if (node.inWorkTree && hasRules) {
      const ReadFile read =
          readFileWhole((*dir == "/" ? "" : *dir) + "/.gitignore", ReadRule::RegularFile);
      if (read.error == 0) node.rules = parseIgnoreRules({read.bytes.data(), read.size});
    }
    if (node.repositoryRoot) {
      node.repositoryRules = repositoryIgnoreRules(*dir);
      node.userRules = userIgnoreRules(*dir);
    }
    ignoreNodes_.emplace(*dir, std::move(node));
  }
  return ignoreNodes_.find(real)->second;
}

bool FileProfiles::ignored(const std::string& dir, std::string_view name, bool isDirectory) {
  // A walk asks for each entry of a directory in turn: its node is looked up once.
  if (ignoredNode_ == nullptr || dir != ignoredDir_) {
    const auto known = byDirectory_.find(dir);
    if (known == byDirectory_.end() || known->second.real.empty()) return false;
    ignoredNode_ = &ignoreNode(known->second.real, dir);
    ignoredDir_ = dir;
  }
  const IgnoreNode& node = *ignoredNode_;
  if (!node.inWorkTree) return false;
  const std::string& real = node.real;
  const std::string path = (real == "/" ? "" : real) + "/" + std::string(name);
  const IgnoreNode* top = &node;
  for (const IgnoreNode* at = &node; at != nullptr; at = at->parent) {
    top = at;
    if (at->rules.empty()) continue;
    const std::string_view relative =
        std::string_view(path).substr(at->real == "/" ? 1 : at->real.size() + 1);
    if (const int verdict = ignoreVerdict(at->rules, relative, name, isDirectory); verdict != 0)
      return verdict > 0;
  }
  // Then, for the whole work tree, the repository's own rules and the user's.
  const std::string_view relative =
      std::string_view(path).substr(top->real == "/" ? 1 : top->real.size() + 1);
  for (const std::vector<IgnoreRule>* rules : {&top->repositoryRules, &top->userRules}) {
    if (const int verdict = ignoreVerdict(*rules, relative, name, isDirectory); verdict != 0)
      return verdict > 0;
  }
  return false;
}

std::vector<std::string> FileProfiles::takeWarnings() { return std::exchange(warnings_, {}); }

}  // namespace recase
