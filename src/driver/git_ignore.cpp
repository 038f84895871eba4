#include "driver/git_ignore.h"

#include "text/glob_match.h"

namespace recase {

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
