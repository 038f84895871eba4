#include "convert/code_identifiers.h"

#include <algorithm>

#include "convert/line_converter.h"
#include "convert/run_converter.h"
#include "convert/tokenizer.h"
#include "text/text_search.h"

namespace recase {
namespace {

// The number of the line that holds each offset asked for, offsets asked for in growing order:
// one more than the line ends before it. In Unix text a CR LF is one line end, counted at its LF.
class LineCounter {
 public:
  LineCounter(std::string_view text, TextMode textMode)
      : text_(text), unix_(textMode == TextMode::Unix) {}

  std::size_t lineAt(std::size_t offset) {
    for (; counted_ < offset; ++counted_) {
      const char byte = text_[counted_];
      if (byte == '\r') {
        if (!unix_ || counted_ + 1 >= text_.size() || text_[counted_ + 1] != '\n') ++line_;
      } else if (byte == '\n' && unix_) {
        ++line_;
      }
    }
    return line_;
  }

 private:
  std::string_view text_;
  bool unix_;
  std::size_t counted_ = 0;  // the line ends before here are counted
  std::size_t line_ = 1;
};

// Hands the tokens that a LineConverter observes in one line to the sink, placed in the file.
class LineTokens : public TokenObserver {
 public:
  explicit LineTokens(IdentifierSink& sink) : sink_(sink) {}
  void setLine(std::string_view line, std::size_t offset, std::size_t number) {
    line_ = line;
    offset_ = offset;
    number_ = number;
  }
  void token(std::size_t from, std::size_t to) override {
    sink_.identifier(line_.substr(from, to - from), offset_ + from, number_);
  }

 private:
  IdentifierSink& sink_;
  std::string_view line_;
  std::size_t offset_ = 0;
  std::size_t number_ = 0;
};

}  // namespace

CodeIdentifiers::CodeIdentifiers(const CommentTable& comments, ScanMode mode, TextMode textMode)
    : comments_(comments), mode_(mode), textMode_(textMode) {
#ifdef RECASE_PLAIN
  byRuns_ = false;  // the plain build goes line by line, as its conversion does
#else
  byRuns_ = RunConverter::handles(comments_);
#endif
}

void CodeIdentifiers::walk(std::string_view text, IdentifierSink& sink) const {
  if (byRuns_) {
    walkRuns(text, sink);
  } else {
    walkLines(text, sink);
  }
}

// With a table that RunConverter handles, a start marker never begins inside an identifier and
// only one pair can begin at a place, so the whole file is one pass: in code text, runs of
// identifier bytes are tokens, a lead byte in Shift-JIS takes the byte after it, and a start
// marker (a token boundary before it; its own identifier bytes are tokens) opens its region; a
// region goes on to its end marker, sought from right after the start marker, or to the next
// line end when the end marker is empty. Line ends are in no marker and no token.
void CodeIdentifiers::walkRuns(std::string_view text, IdentifierSink& sink) const {
  const bool dbcs = mode_ == ScanMode::ShiftJis;
  LineCounter lines(text, textMode_);
  auto visit = [&](std::size_t from, std::size_t to) {
    sink.identifier(text.substr(from, to - from), from, lines.lineAt(from));
  };
  std::array<bool, 256> markerByte{};
  for (int i = 1; i <= std::min<int>(comments_.count, kMaxCommentPairs); ++i)
    markerByte[static_cast<unsigned char>(comments_.pairs[i].start.view()[0])] = true;
  const std::size_t size = text.size();
  std::size_t pos = 0;
  int state = 0;
  while (pos < size) {
    if (state != 0) {
      pos = regionEnd(text, pos, state);
      state = 0;
      continue;
    }
    const char byte = text[pos];
    if (isIdentByte(byte)) {
      std::size_t end = pos + 1;
      while (end < size && isIdentByte(text[end])) ++end;
      visit(pos, end);
      pos = end;
      continue;
    }
    if (markerByte[static_cast<unsigned char>(byte)]) {
      if (const int pair = pairAt(text, pos); pair != 0) {
        const std::size_t end = pos + comments_.pairs[pair].start.size();
        forEachIdentifier(text.data(), pos, end, mode_, visit);
        pos = end;
        state = pair;
        continue;
      }
    }
    pos += dbcs && isLeadByte(byte) ? 2 : 1;
  }
}

// Where the region of pair `pair`, open from `from` on, gives way to code text again: right
// after its end marker, at the line end that closes a region whose end marker is empty, or at
// the text's end. In Shift-JIS the end marker is sought at the starts of characters only.
std::size_t CodeIdentifiers::regionEnd(std::string_view text, std::size_t from, int pair) const {
  const std::string_view end = comments_.pairs[pair].end.view();
  std::size_t at = std::string_view::npos;
  if (end.empty()) {
    at = textMode_ == TextMode::Unix ? text.find_first_of("\r\n", from) : text.find('\r', from);
    return at == std::string_view::npos ? text.size() : at;
  }
  if (mode_ == ScanMode::SingleByte) {
    at = findFrom(end, text, from);
    return at == std::string_view::npos ? text.size() : at + end.size();
  }
  for (at = from; at < text.size(); at += isLeadByte(text[at]) ? 2 : 1)
    if (text.substr(at).starts_with(end)) return at + end.size();
  return text.size();
}

int CodeIdentifiers::pairAt(std::string_view text, std::size_t at) const {
  for (int i = 1; i <= std::min<int>(comments_.count, kMaxCommentPairs); ++i)
    if (text.substr(at).starts_with(comments_.pairs[i].start.view())) return i;
  return 0;
}

// Any other table: line by line through the line conversion itself, which observes the tokens
// instead of respelling them. Its dictionary is a copy of the comment table alone, so that the
// pairs' order starts afresh for each file and no table is indexed.
void CodeIdentifiers::walkLines(std::string_view text, IdentifierSink& sink) const {
  CompiledDictionary pairsOnly;
  pairsOnly.comments = comments_;
  LineConverter converter(pairsOnly, mode_);
  LineTokens tokens(sink);
  const bool unix = textMode_ == TextMode::Unix;
  std::size_t number = 1;
  for (std::size_t pos = 0; pos < text.size(); ++number) {
    std::size_t end = unix ? text.find_first_of("\r\n", pos) : text.find('\r', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    tokens.setLine(line, pos, number);
    converter.observeLine(line, tokens);
    pos = end;
    if (pos < text.size()) pos += text.substr(pos).starts_with("\r\n") ? 2 : 1;
  }
}

}  // namespace recase
