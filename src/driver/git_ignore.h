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

}  // namespace recase
