#include "driver/git_ignore.h"

#include "platform/read_file.h"
#include "platform/subprocess.h"
#include "text/glob_match.h"

namespace recase {
namespace {

// The rules of the file `name`; none when it cannot be read as a regular file.
std::vector<IgnoreRule> rulesOfFile(const std::string& name) {
  const ReadFile read = readFileWhole(name, ReadRule::RegularFile);
  if (read.error != 0) return {};
  return parseIgnoreRules({read.bytes.data(), read.size});
}

// The first line of a file, without its line end; empty when it cannot be read.
std::string firstLine(const std::string& name) {
  const ReadFile read = readFileWhole(name, ReadRule::RegularFile);
  if (read.error != 0) return "";
  std::string line(read.bytes.data(), read.size);
  line = line.substr(0, line.find('\n'));
  if (line.ends_with('\r')) line.pop_back();
  return line;
}

// `path` taken from the directory `dir` when it is relative.
std::string fromDirectory(const std::string& dir, const std::string& path) {
  if (path.starts_with('/')) return path;
  return (dir == "/" ? "" : dir) + "/" + path;
}

}  // namespace

std::vector<IgnoreRule> repositoryIgnoreRules(const std::string& top) {
  // .git is the repository's directory, or, in a linked work tree or a submodule, a file
  // "gitdir: DIR" whose DIR may name the directory it shares with others in "commondir".
  const std::string dotGit = fromDirectory(top, ".git");
  std::string gitDir = dotGit;
  const std::string link = firstLine(dotGit);
  if (link.starts_with("gitdir: ")) {
    gitDir = fromDirectory(top, link.substr(8));
    if (const std::string common = firstLine(gitDir + "/commondir"); !common.empty())
      gitDir = fromDirectory(gitDir, common);
  }
  return rulesOfFile(gitDir + "/info/exclude");
}

std::vector<IgnoreRule> userIgnoreRules(const std::string& top) {
  const ProcessResult config =
      runProcess({"git", "-C", top, "config", "--path", "--get", "core.excludesFile"});
  std::string name = config.status == 0 ? config.output : "";
  while (name.ends_with('\n') || name.ends_with('\r')) name.pop_back();
  if (!name.empty()) return rulesOfFile(fromDirectory(top, name));
  if (const std::string xdg = environmentValue("XDG_CONFIG_HOME"); !xdg.empty())
    return rulesOfFile(xdg + "/git/ignore");
  if (const std::string home = environmentValue("HOME"); !home.empty())
    return rulesOfFile(home + "/.config/git/ignore");
  return {};
}

std::vector<IgnoreRule> parseIgnoreRules(std::string_view text) {
  std::vector<IgnoreRule> rules;
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Trailing spaces go, but one that a "\" keeps.
    while (line.ends_with(' ') && !(line.size() >= 2 && line[line.size() - 2] == '\\'))
      line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    IgnoreRule rule;
    if (line.front() == '!') {
      rule.negated = true;
      line.remove_prefix(1);
    } else if (line.starts_with("\\!") || line.starts_with("\\#")) {
      line.remove_prefix(1);
    }
    if (line.ends_with('/')) {
      rule.dirOnly = true;
      line.remove_suffix(1);
    }
    rule.anchored = line.find('/') != std::string_view::npos;
    if (line.starts_with('/')) line.remove_prefix(1);
    if (line.empty()) continue;
    rule.pattern = std::string(line);
    rules.push_back(std::move(rule));
  }
  return rules;
}

int ignoreVerdict(const std::vector<IgnoreRule>& rules, std::string_view relative,
                  std::string_view name, bool isDirectory) {
  for (auto rule = rules.rbegin(); rule != rules.rend(); ++rule) {
    if (rule->dirOnly && !isDirectory) continue;
    bool matches = rule->anchored ? pathGlobMatches(rule->pattern, relative)
                                  : globMatches(rule->pattern, name);
    // "dir/**" is what lies inside dir, not dir itself.
    if (matches && rule->pattern.ends_with("/**") &&
        pathGlobMatches(std::string_view(rule->pattern).substr(0, rule->pattern.size() - 3),
                        relative))
      matches = false;
    if (matches) return rule->negated ? -1 : 1;
  }
  return 0;
}

}  // namespace recase
