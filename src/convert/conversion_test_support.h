// What the conversion tests share: small dictionaries and the conversion by the literal steps.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/run_converter.h"
#include "convert/tokenizer.h"
#include "dictionary/compiled_dictionary.h"
#include "text/text_search.h"

namespace recase::testing_support {

using Pairs = std::vector<std::pair<std::string, std::string>>;
using Words = std::vector<std::string>;

inline IdentTable tableOf(const Words& words) {
  IdentTable table = allocateIdentTable(words.size());
  for (std::size_t i = 0; i < words.size(); ++i) table.entries[i + 1] = makeEntry(words[i]);
  sortIdentTable(table);
  return table;
}

inline CompiledDictionary dictionaryOf(const Pairs& pairs, const Words& keywords,
                                       const Words& idents) {
  CompiledDictionary d;
  d.comments.count = static_cast<std::uint16_t>(pairs.size());
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    d.comments.pairs[i + 1].start.assign(pairs[i].first);
    d.comments.pairs[i + 1].end.assign(pairs[i].second);
  }
  d.tables = {tableOf(keywords), tableOf(idents)};
  d.indexes = {buildLetterIndex(d.tables[0]), buildLetterIndex(d.tables[1])};
  return d;
}

// The conversion as the steps describe it, kept literal and slow: each piece of code text
// searches the whole rest of the line again, tokens come from nextToken and are looked up with
// lookupIdent. Only whole lines and the closing of an empty-end region at the end of its line
// differ from the plain steps, as the converter does.
class ReferenceConverter {
 public:
  ReferenceConverter(const CompiledDictionary& d, ScanMode mode)
      : d_(d), comments_(d.comments), mode_(mode) {}

  std::string convertLine(std::string line) {
    std::string output;
    while (!line.empty()) {
      if (state_ == 0) {
        convertCode(line, output);
      } else {
        continueRegion(line, output);
      }
    }
    if (state_ != 0 && comments_.pairs[state_].end.empty()) state_ = 0;
    return output;
  }
  int state() const { return state_; }
  const CommentTable& comments() const { return comments_; }

 private:
  std::size_t find(std::string_view pattern, std::string_view text) const {
    return mode_ == ScanMode::ShiftJis ? findTextDbcs(pattern, text) : findText(pattern, text);
  }

  void convertCode(std::string& line, std::string& output) {
    if (comments_.count >= 1) state_ = findEarliestComment(line);
    std::size_t n = line.size();
    if (state_ != 0) n = found_[state_] + comments_.pairs[state_].start.size();
    std::string chunkText = line.substr(0, n);
    line.erase(0, n);
    std::string_view chunk = chunkText;
    while (!chunk.empty()) {
      const Token token = nextToken(chunk, mode_);
      output += token.identifier ? lookupIdent(token.text, d_.tables[0], d_.indexes[0],
                                               d_.tables[1], d_.indexes[1])
                                 : token.text;
    }
  }

  int findEarliestComment(const std::string& line) {
    CommentTable& t = comments_;
    const int m = t.count;
    for (int i = 1; i <= m; ++i) found_[i] = find(t.pairs[i].start.view(), line);
    // A pair not found counts as found before all others.
    auto later = [](std::size_t a, std::size_t b) { return a != kNone && (b == kNone || a > b); };
    for (int i = 1; i <= m - 1; ++i)
      for (int j = i + 1; j <= m; ++j)
        if (later(found_[i], found_[j])) {
          std::swap(t.pairs[i], t.pairs[j]);
          std::swap(found_[i], found_[j]);
        }
    for (int i = 1; i <= m; ++i)
      if (found_[i] != kNone) return i;
    return 0;
  }

  void continueRegion(std::string& line, std::string& output) {
    const std::string_view end = comments_.pairs[state_].end.view();
    if (end.empty()) {
      output += line;
      line.clear();
      state_ = 0;
      return;
    }
    const std::size_t q = find(end, line);
    if (q == kNone) {
      output += line;
      line.clear();
      return;
    }
    const std::size_t n = q + end.size();
    output += line.substr(0, n);
    line.erase(0, n);
    state_ = 0;
  }

  static constexpr std::size_t kNone = std::string_view::npos;

  const CompiledDictionary& d_;
  CommentTable comments_;  // in the current order
  ScanMode mode_;
  int state_ = 0;
  std::array<std::size_t, kMaxCommentPairs + 1> found_{};  // by pair number
};

// The lines of `text` with their line ends: in DOS text a CR ends a line (with a LF right after
// it), in Unix text a CR, a LF or both.
inline std::vector<std::pair<std::string, std::string>> cutLines(const std::string& text,
                                                                 TextMode textMode) {
  std::vector<std::pair<std::string, std::string>> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || (c == '\n' && textMode == TextMode::Unix)) {
      const bool withLf = c == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
      lines.emplace_back(line, withLf ? "\r\n" : std::string(1, c));
      line.clear();
      i += withLf ? 1 : 0;
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.emplace_back(line, "");
  return lines;
}

}  // namespace recase::testing_support
