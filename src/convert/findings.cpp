#include "convert/findings.h"

#include <algorithm>
#include <cstring>

#include "convert/off_on.h"
#include "text/byte_scan.h"
#include "text/utf8.h"

namespace recase {
namespace {

// Follows the line ends forward through a text as the findings come in offset order.
class LinePlaces {
 public:
  LinePlaces(std::string_view text, TextMode textMode)
      : text_(text),
        unix_(textMode == TextMode::Unix),
        plainLf_(unix_ && text.find('\r') == std::string_view::npos) {}

  // Moves to `offset`, at or after the last one. In Unix text a LF, a CR LF or a CR alone ends
  // a line; in DOS text a CR does, with a LF right after it, and any other LF is a plain byte.
  void moveTo(std::size_t offset) {
    if (plainLf_) {
      // No CR at all: the LFs alone, counted many at a time, and the last of them found.
      if (const std::size_t lines = countByte(text_, scanned_, offset, '\n'); lines > 0) {
        line_ += lines;
        const void* last = ::memrchr(text_.data() + scanned_, '\n', offset - scanned_);
        lineStart_ = static_cast<std::size_t>(static_cast<const char*>(last) - text_.data()) + 1;
      }
      scanned_ = offset;
      return;
    }
    for (; scanned_ < offset; ++scanned_) {
      const char c = text_[scanned_];
      const bool crLf = c == '\r' && scanned_ + 1 < text_.size() && text_[scanned_ + 1] == '\n';
      if (c == '\n' ? unix_ : c == '\r' && !(crLf && unix_)) {
        if (crLf) ++scanned_;  // DOS text: the LF belongs to the line end
        ++line_;
        lineStart_ = scanned_ + 1;
      }
    }
  }
  std::size_t line() const { return line_; }
  std::size_t lineStart() const { return lineStart_; }

 private:
  std::string_view text_;
  bool unix_;
  bool plainLf_;
  std::size_t scanned_ = 0;
  std::size_t line_ = 1;
  std::size_t lineStart_ = 0;
};

}  // namespace

FindingFinder::FindingFinder(const CompiledDictionary& dictionary, ScanMode mode, TextMode textMode)
    : index_(dictionary),
      guards_(dictionary),
      identifiers_(dictionary.comments, mode, textMode),
      scanMode_(mode),
      textMode_(textMode) {
  for (int i = 1; i <= std::min<int>(dictionary.comments.count, kMaxCommentPairs); ++i) {
    const CommentPair& pair = dictionary.comments.pairs[i];
    // A word pair's markers count only as whole tokens, so they never cut a run of identifier
    // bytes into several.
    if (pair.kind == PairKind::Word) continue;
    const std::string_view start = pair.start.view();
    if (!start.empty()) markerBytes_[static_cast<unsigned char>(start[0])] = true;
  }
  // The spellings that the index hands out, by their place, as the index takes them.
  for (std::size_t t = 0; t < 2; ++t) {
    const auto list = static_cast<FindingList>(t);
    const IdentTable& table = dictionary.tables[t];
    if (table.count() > 0) {
      for (std::size_t i = 1; i <= table.count(); ++i)
        entries_[table.entries[i].spelling.data()] = {list, i};
      continue;
    }
    const PackedTables& packed = dictionary.packed;
    if (packed.held[t] == 0) continue;
    const char* record = packed.bytes.data() + packed.begins[t];
    for (std::size_t i = 1; i <= packed.held[t]; ++i) {
      entries_[record + 1] = {list, i};
      record += 1 + static_cast<unsigned char>(record[0]);
    }
  }
}

Finding FindingFinder::finding(std::string_view token, std::size_t offset,
                               const char* spelling) const {
  Finding finding;
  finding.offset = offset;
  finding.found = token;
  finding.spelling.assign(spelling, token.size());
  if (const auto entry = entries_.find(spelling); entry != entries_.end()) {
    finding.list = entry->second.list;
    finding.entry = entry->second.number;
  }
  return finding;
}

std::vector<Finding> FindingFinder::find(std::string_view text) const {
  class Sink : public IdentifierSink {
   public:
    Sink(const FindingFinder& finder, std::string_view text) : finder_(finder), text_(text) {}
    void identifier(std::string_view token, std::size_t offset) override {
      const char* spelling = finder_.index_.find(token);
      if (spelling == nullptr || std::memcmp(spelling, token.data(), token.size()) == 0) return;
      if (finder_.guards_.active() && !finder_.guards_.allows(text_, offset, offset + token.size()))
        return;
      findings.push_back(finder_.finding(token, offset, spelling));
    }
    std::vector<Finding> findings;

   private:
    const FindingFinder& finder_;
    std::string_view text_;
  };
  Sink sink(*this, text);
  identifiers_.walk(text, sink);
  // Nothing that the off and on markers keep is respelled.
  std::vector<KeptRange> kept;
  OffOnRanges(textMode_).next(text, kept);
  if (!kept.empty()) {
    std::erase_if(sink.findings, [&](const Finding& f) {
      return std::any_of(kept.begin(), kept.end(), [&](const KeptRange& range) {
        return f.offset >= range.begin && f.offset < range.end;
      });
    });
  }
  place(text, sink.findings);
  return std::move(sink.findings);
}

std::vector<Finding> FindingFinder::find(std::string_view text, std::string_view converted) const {
  if (textMode_ != TextMode::Unix || scanMode_ != ScanMode::SingleByte ||
      converted.size() != text.size())
    return find(text);
  // A respelling keeps each token's length and changes nothing else, so each changed byte lies
  // in a respelled token: the run of identifier bytes around it, unless a start marker of a
  // region cuts that run into several tokens, which the walk then sorts out.
  std::vector<Finding> findings;
  std::size_t at = firstDifference(text.data(), converted.data(), 0, text.size());
  while (at < text.size()) {
    std::size_t from = at, to = at + 1;
    while (from > 0 && isIdentByte(text[from - 1])) --from;
    while (to < text.size() && isIdentByte(text[to])) ++to;
    const std::string_view token = text.substr(from, to - from);
    const char* spelling = index_.find(token);
    if (spelling == nullptr || std::memcmp(spelling, converted.data() + from, token.size()) != 0 ||
        std::any_of(token.begin(), token.end(),
                    [&](char c) { return markerBytes_[static_cast<unsigned char>(c)]; }))
      return find(text);
    findings.push_back(finding(token, from, spelling));
    at = firstDifference(text.data(), converted.data(), to, text.size());
  }
  place(text, findings);
  return findings;
}

void FindingFinder::place(std::string_view text, std::vector<Finding>& findings) const {
  LinePlaces places(text, textMode_);
  for (Finding& finding : findings) {
    places.moveTo(finding.offset);
    finding.line = places.line();
    finding.lineStart = places.lineStart();
    finding.column = finding.offset - places.lineStart() + 1;
  }
}

std::string respelledOnLines(std::string_view text, const std::vector<Finding>& findings,
                             const std::vector<LineRange>& lines) {
  std::string out(text);
  for (const Finding& finding : findings)
    if (inRanges(lines, finding.line))
      out.replace(finding.offset, finding.spelling.size(), finding.spelling);
  return out;
}

std::size_t characterColumn(std::string_view text, std::size_t lineStart, std::size_t offset,
                            bool utf16) {
  std::size_t units = 0;
  std::size_t i = lineStart;
  while (i < offset) {
    const std::size_t length = utf8SequenceLength(text.substr(0, offset), i);
    if (length == 0) return offset - lineStart;  // not UTF-8: a byte is a character
    units += utf16 && length == 4 ? 2 : 1;
    i += length;
  }
  return units;
}

}  // namespace recase
