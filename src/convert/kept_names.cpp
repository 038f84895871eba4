#include "convert/kept_names.h"

#include <algorithm>
#include <string>

#include "text/byte_class.h"

namespace recase {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

struct Token {
  std::size_t offset = 0, size = 0;
};

class Tokens : public IdentifierSink {
 public:
  void identifier(std::string_view token, std::size_t offset) override {
    tokens.push_back({offset, token.size()});
  }
  std::vector<Token> tokens;
};

// `gap`, text between two identifier tokens of code, without its blanks and its regions: each
// from a start marker of a pair to its end marker (or the line's end, or the gap's end).
std::string codeOf(std::string_view gap, const CommentTable& comments) {
  std::string code;
  for (std::size_t i = 0; i < gap.size();) {
    const CommentPair* pair = nullptr;
    for (int p = 1; p <= std::min<int>(comments.count, kMaxCommentPairs) && pair == nullptr; ++p)
      if (!comments.pairs[p].start.empty() &&
          gap.substr(i).starts_with(comments.pairs[p].start.view()))
        pair = &comments.pairs[p];
    if (pair == nullptr) {
      if (!isBlank(gap[i])) code += gap[i];
      ++i;
      continue;
    }
    i += pair->start.size();
    const std::string_view end = pair->end.empty() ? std::string_view("\n") : pair->end.view();
    const std::size_t at = gap.find(end, i);
    i = at == std::string_view::npos ? gap.size() : at + end.size();
  }
  return code;
}

bool sameLetters(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (upperCaseByte(text[i]) != upper[i]) return false;
  return true;
}

std::string joined(const std::vector<std::string>& texts) {
  std::string all;
  for (const std::string& text : texts) all += text;
  return all;
}

}  // namespace

RuntimeNameFinder::RuntimeNameFinder(const CompiledDictionary& dictionary, ScanMode mode,
                                     TextMode textMode)
    : dictionary_(dictionary), identifiers_(dictionary.comments, mode, textMode) {}

std::vector<std::size_t> RuntimeNameFinder::find(std::string_view text,
                                                 const std::vector<Finding>& findings) const {
  std::vector<std::size_t> found;
  if (findings.empty()) return found;
  Tokens walked;
  identifiers_.walk(text, walked);
  const std::vector<Token>& tokens = walked.tokens;
  const CommentTable& comments = dictionary_.comments;
  // The code between token k - 1 and token k (k == 0: from the text's start), and after the last.
  auto gapBefore = [&](std::size_t k) {
    const std::size_t from = k == 0 ? 0 : tokens[k - 1].offset + tokens[k - 1].size;
    const std::size_t to = k == tokens.size() ? text.size() : tokens[k].offset;
    return codeOf(text.substr(from, to - from), comments);
  };
  // The list of names around the last token looked at: tokens first to last, "," between each,
  // and what each list rule made of it; tokens of one list are taken together, so each gap is
  // looked at a bounded number of times.
  std::size_t first = 0, last = 0;
  bool listKnown = false;
  std::vector<bool> declares(dictionary_.runtimeNames.rules.size());
  std::size_t k = 0;
  for (std::size_t i = 0; i < findings.size(); ++i) {
    while (k < tokens.size() && tokens[k].offset < findings[i].offset) ++k;
    if (k == tokens.size() || tokens[k].offset != findings[i].offset) continue;
    if (!listKnown || k > last) {
      first = last = k;
      while (first > 0 && gapBefore(first) == ",") --first;
      while (last + 1 < tokens.size() && gapBefore(last + 1) == ",") ++last;
      const std::string opening = gapBefore(first), closing = gapBefore(last + 1);
      // A declaration names each value once: `(true, false, true)` is a constant.
      std::vector<std::string> names;
      for (std::size_t n = first; n <= last; ++n) {
        std::string name(text.substr(tokens[n].offset, tokens[n].size));
        for (char& c : name) c = upperCaseByte(c);
        names.push_back(std::move(name));
      }
      std::sort(names.begin(), names.end());
      const bool distinct = std::adjacent_find(names.begin(), names.end()) == names.end();
      for (std::size_t r = 0; r < declares.size(); ++r) {
        const RuntimeNameRule& rule = dictionary_.runtimeNames.rules[r];
        declares[r] = rule.afterWord.empty() && last > first && distinct &&
                      opening.ends_with(joined(rule.opening)) && closing.starts_with(rule.closing);
      }
      listKnown = true;
    }
    bool kept = false;
    for (std::size_t r = 0; r < declares.size() && !kept; ++r) {
      const RuntimeNameRule& rule = dictionary_.runtimeNames.rules[r];
      kept = rule.afterWord.empty()
                 ? declares[r]
                 : k > 0 && gapBefore(k).empty() &&
                       sameLetters(text.substr(tokens[k - 1].offset, tokens[k - 1].size),
                                   rule.afterWord);
    }
    if (kept) found.push_back(i);
  }
  return found;
}

}  // namespace recase
