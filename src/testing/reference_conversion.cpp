#include "testing/reference_conversion.h"

#include <algorithm>

#include "testing/reference_tables.h"

namespace recase::testing_support {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

}  // namespace

Token nextToken(std::string_view& chunk, ScanMode mode) {
  const std::size_t a = chunk.size();
  const bool ident = isIdentByte(chunk[0]);
  std::size_t n = 1;  // bytes of the token so far
  if (a >= 2) {
    for (;;) {
      // A lead byte takes its trail byte into the token, whatever the trail byte is. Identifier
      // bytes are never lead bytes, so this only ever extends a token of other bytes.
      if (mode == ScanMode::ShiftJis && isLeadByte(chunk[n - 1])) ++n;
      if (n >= a) break;
      if (isIdentByte(chunk[n]) != ident) break;
      ++n;
      if (n >= a) break;  // also when byte n is a lead byte whose trail lies past the chunk
    }
  }
  const Token token{chunk.substr(0, n), ident};
  chunk.remove_prefix(n);
  return token;
}

std::size_t walkFind(std::string_view pattern, std::string_view text, ScanMode mode) {
  if (text.empty()) return kNone;
  if (pattern.empty()) return 0;
  if (mode == ScanMode::SingleByte) return text.find(pattern);
  for (std::size_t i = 0; i < text.size(); i += isLeadByte(text[i]) ? 2 : 1)
    if (text[i] == pattern[0] && text.size() - i >= pattern.size() &&
        text.compare(i, pattern.size(), pattern) == 0)
      return i;
  return kNone;
}

ReferenceConverter::ReferenceConverter(const CompiledDictionary& dictionary, ScanMode mode)
    : dictionary_(dictionary), comments_(dictionary.comments), mode_(mode) {}

std::string ReferenceConverter::convertLine(std::string_view line, std::vector<bool>* inRegion) {
  out_.clear();
  inRegion_.clear();
  while (!line.empty()) {
    if (state_ == 0) {
      convertCode(line);
    } else {
      continueRegion(line);
    }
  }
  // Unlike the plain steps, a region that runs to the end of its line closes there, also when
  // its start marker was the last thing on the line.
  if (state_ != 0 && comments_.pairs[state_].end.empty()) state_ = 0;
  if (inRegion) *inRegion = inRegion_;
  return out_;
}

void ReferenceConverter::convertCode(std::string_view& line) {
  if (comments_.count >= 1) state_ = findEarliestComment(line);
  std::size_t n = line.size();
  if (state_ != 0) n = found_[state_] + comments_.pairs[state_].start.size();
  std::string_view chunk = line.substr(0, n);
  line.remove_prefix(n);
  while (!chunk.empty()) {
    const Token token = nextToken(chunk, mode_);
    const CompiledDictionary& d = dictionary_;
    out_ += token.identifier
                ? lookupIdent(token.text, d.tables[0], d.indexes[0], d.tables[1], d.indexes[1])
                : token.text;
    inRegion_.insert(inRegion_.end(), token.text.size(), false);
  }
}

int ReferenceConverter::findEarliestComment(std::string_view line) {
  const int m = std::min<int>(comments_.count, kMaxCommentPairs);
  for (int i = 1; i <= m; ++i) found_[i] = walkFind(comments_.pairs[i].start.view(), line, mode_);
  // A pair not found counts as found before all others.
  auto later = [](std::size_t a, std::size_t b) { return a != kNone && (b == kNone || a > b); };
  for (int i = 1; i <= m - 1; ++i)
    for (int j = i + 1; j <= m; ++j)
      if (later(found_[i], found_[j])) {
        std::swap(comments_.pairs[i], comments_.pairs[j]);
        std::swap(found_[i], found_[j]);
      }
  for (int i = 1; i <= m; ++i)
    if (found_[i] != kNone) return i;
  return 0;
}

void ReferenceConverter::continueRegion(std::string_view& line) {
  const std::string_view end = comments_.pairs[state_].end.view();
  std::size_t n = line.size();
  if (end.empty()) {
    state_ = 0;
  } else if (const std::size_t q = walkFind(end, line, mode_); q != kNone) {
    n = q + end.size();
    state_ = 0;
  }
  out_ += line.substr(0, n);
  inRegion_.insert(inRegion_.end(), n, true);
  line.remove_prefix(n);
}

std::vector<std::pair<std::string, std::string>> cutLines(std::string_view text,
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
