// The patterns of a .gitignore file, read and matched as git reads and matches them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace recase {

struct IgnoreRule {
  std::string pattern;    // without its "!", its trailing "/" and a leading "/"
  bool negated = false;   // "!pattern": takes the entry back
  bool dirOnly = false;   // "pattern/": directories only
  bool anchored = false;  // held a "/" but at its end: matched on the path, else on the name
};

// The rules of the text of a .gitignore: a line each, but blank lines and those that begin with
// "#"; a trailing CR and trailing spaces (but one after a "\") are no part of a pattern; "\#"
// and "\!" at the start stand for themselves.
std::vector<IgnoreRule> parseIgnoreRules(std::string_view text);

// What `rules` say of the entry `name` whose path from the .gitignore's directory is
// `relative`: 1 ignored, -1 taken back by a negated rule, 0 nothing (the last rule that
// matches decides).
int ignoreVerdict(const std::vector<IgnoreRule>& rules, std::string_view relative,
                  std::string_view name, bool isDirectory);

// The rules that git takes for the whole work tree whose top is the directory `top` (a real
// path), below those of its .gitignore files: the repository's own, $GIT_DIR/info/exclude,
// first, then those of git's excludes file for the user (core.excludesFile, as git's
// configuration gives it, run as a child process; where it is not set or git cannot say, its
// default $XDG_CONFIG_HOME/git/ignore or ~/.config/git/ignore). A file that is not there, or
// cannot be read, holds no rules.
std::vector<IgnoreRule> repositoryIgnoreRules(const std::string& top);
std::vector<IgnoreRule> userIgnoreRules(const std::string& top);

}  // namespace recase
