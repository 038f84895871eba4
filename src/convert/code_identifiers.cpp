#include "convert/code_identifiers.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "convert/conversion_plan.h"
#include "convert/line_converter.h"
#include "convert/tokenizer.h"
#include "text/text_search.h"

namespace recase {
namespace {

// Hands the tokens that a LineConverter observes in one line to the sink, placed in the file.
class LineTokens : public TokenObserver {
 public:
  explicit LineTokens(IdentifierSink& sink) : sink_(sink) {}
  void setLine(std::string_view line, std::size_t offset) {
    line_ = line;
    offset_ = offset;
  }
  void token(std::size_t from, std::size_t to) override {
    sink_.identifier(line_.substr(from, to - from), offset_ + from);
  }

 private:
  IdentifierSink& sink_;
  std::string_view line_;
  std::size_t offset_ = 0;
};

}  // namespace

namespace {

// The number of bytes `byte` in text[from..to), eight at a time: a byte of the word that equals
// `byte` is a zero byte of x, the only bytes whose top bit the sum leaves clear.
std::size_t countByte(const char* text, std::size_t from, std::size_t to, char byte) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  const std::uint64_t pattern = 0x0101010101010101ull * static_cast<unsigned char>(byte);
  std::size_t count = 0;
  std::size_t i = from;
  for (; i + 8 <= to; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text + i, sizeof word);
    const std::uint64_t x = word ^ pattern;
    const std::uint64_t matches = ~(((x & kLow7) + kLow7) | x | kLow7);  // 0x80 per byte
    count += static_cast<std::size_t>(((matches >> 7) * 0x0101010101010101ull) >> 56);
  }
  for (; i < to; ++i) count += text[i] == byte ? 1 : 0;
  return count;
}

}  // namespace

LineNumbers::LineNumbers(std::string_view text, TextMode textMode)
    : text_(text), unix_(textMode == TextMode::Unix) {
  if (!unix_) return;
  for (std::size_t cr = text.find('\r'); cr != std::string_view::npos && !loneCrs_;
       cr = text.find('\r', cr + 1))
    loneCrs_ = cr + 1 == text.size() || text[cr + 1] != '\n';
}

std::size_t LineNumbers::lineAt(std::size_t offset) {
  if (offset <= counted_) return line_;
  if (!unix_) {
    line_ += countByte(text_.data(), counted_, offset, '\r');
  } else if (!loneCrs_) {
    line_ += countByte(text_.data(), counted_, offset, '\n');
  } else {
    for (std::size_t i = counted_; i < offset; ++i) {
      if (text_[i] == '\n') ++line_;
      // A CR right before a LF is a part of the CR LF.
      if (text_[i] == '\r' && (i + 1 == text_.size() || text_[i + 1] != '\n')) ++line_;
    }
  }
  counted_ = offset;
  return line_;
}

namespace {

// The distinct first bytes of the start markers.
std::string startBytes(const CommentTable& comments) {
  std::string bytes;
  for (int i = 1; i <= std::min<int>(comments.count, kMaxCommentPairs); ++i) {
    const std::string_view start = comments.pairs[i].start.view();
    if (!start.empty() && bytes.find(start[0]) == std::string::npos) bytes += start[0];
  }
  return bytes;
}

}  // namespace

CodeIdentifiers::CodeIdentifiers(const CommentTable& comments, ScanMode mode, TextMode textMode)
    : comments_(comments),
      mode_(mode),
      textMode_(textMode),
      masks_(startBytes(comments), mode == ScanMode::ShiftJis),
      markerMasks_(static_cast<int>(startBytes(comments).size())) {
  // The one pass where the conversion goes by blocks, so that both take the same tables; the
  // plain build goes line by line, as its conversion does.
  // A table whose kinds the blocks check goes line by line here.
  const ConversionPlan plan = planConversion(comments_, mode_, textMode_);
  byRuns_ = plan.byBlocks() && !plan.checksKinds;
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    if (isIdentByte(byte)) kind_[byte] |= kIdentByte;
    if (mode_ == ScanMode::ShiftJis && isLeadByte(byte)) kind_[byte] |= kLeadByte;
  }
  if (byRuns_)
    for (int i = 1; i <= std::min<int>(comments_.count, kMaxCommentPairs); ++i)
      kind_[static_cast<unsigned char>(comments_.pairs[i].start.view()[0])] |= kMarkerByte;
}

void CodeIdentifiers::walk(std::string_view text, IdentifierSink& sink) const {
  if (textMode_ == TextMode::Dos) text = text.substr(0, text.find('\x1A'));
  if (byRuns_) {
    walkRuns(text, sink);
  } else {
    walkLines(text, sink);
  }
}

// With a table that the conversion takes by blocks, a start marker never begins inside an
// identifier and only one pair can begin at a place, so the whole file is one pass: in code text,
// runs of identifier bytes are tokens, a lead byte in Shift-JIS takes the byte after it, and a
// start marker (a token boundary before it; its own identifier bytes are tokens) opens its region;
// a region goes on to its end marker, sought from right after the start marker, or to the next line
// end when the end marker is empty. Line ends are in no marker and no token.
void CodeIdentifiers::walkRuns(std::string_view text, IdentifierSink& sink) const {
  constexpr std::size_t kWindow = ByteMasks::kWindow;
  auto visit = [&](std::size_t from, std::size_t to) {
    sink.identifier(text.substr(from, to - from), from);
  };
  const std::size_t size = text.size();
  ByteMasks::Window window;
  char rest[kWindow];
  std::size_t pos = 0;
  int state = 0;
  // Each window is the 64 bytes from pos on, its bytes of interest as bit masks: where a token
  // begins (an identifier byte after another byte, or at pos), a start marker's first byte, a
  // lead byte. A token that reaches the window's end is followed on byte by byte.
  while (pos < size) {
    if (state != 0) {
      pos = regionEnd(text, pos, state);
      state = 0;
      continue;
    }
    const char* bytes = text.data() + pos;
    const std::size_t left = size - pos;
    if (left < kWindow) {
      std::memset(rest, 0, kWindow);
      std::memcpy(rest, bytes, left);
      bytes = rest;
    }
    masks_.classify<true>(bytes, window);
    const std::uint64_t inside =
        left < kWindow ? (std::uint64_t{1} << left) - 1 : ~std::uint64_t{0};
    const std::uint64_t ident = window.ident & inside;
    std::uint64_t special = window.lead;
    for (int k = 0; k < markerMasks_; ++k) special |= window.byte[static_cast<std::size_t>(k)];
    std::uint64_t events = ((ident & ~(ident << 1)) | (ident & 1) | special) & inside;
    std::size_t next = pos + std::min(left, kWindow);  // where the next window begins
    while (events != 0) {
      const auto bit = static_cast<std::size_t>(std::countr_zero(events));
      const std::size_t at = pos + bit;
      if ((ident >> bit & 1) != 0) {
        const std::uint64_t beyond = ~ident & (~std::uint64_t{0} << bit);
        std::size_t end = 0;
        if (beyond != 0 && (beyond & inside) != 0) {
          end = pos + static_cast<std::size_t>(std::countr_zero(beyond));
        } else {
          end = pos + kWindow;
          while (end < size && isIdentByte(text[end])) ++end;
        }
        visit(at, end);
        if (end >= pos + kWindow) {
          next = end;
          break;
        }
        events &= ~std::uint64_t{0} << (end - pos);
        continue;
      }
      const unsigned char kind = kind_[static_cast<unsigned char>(text[at])];
      if (const int pair = (kind & kMarkerByte) != 0 ? pairAt(text, at) : 0; pair != 0) {
        const std::size_t end = at + comments_.pairs[pair].start.size();
        forEachIdentifier(text.data(), at, end, mode_, visit);
        next = end;
        state = pair;
        break;
      }
      const std::size_t after = at + ((kind & kLeadByte) != 0 ? 2 : 1);
      if (after >= pos + kWindow) {
        next = after;
        break;
      }
      // A token may begin right after a character whose trail byte is an identifier byte.
      events &= ~std::uint64_t{0} << (after - pos);
      events |= ident & (std::uint64_t{1} << (after - pos));
    }
    pos = next;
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

// Markers are short: byte by byte beats a call.
int CodeIdentifiers::pairAt(std::string_view text, std::size_t at) const {
  for (int i = 1; i <= std::min<int>(comments_.count, kMaxCommentPairs); ++i) {
    const std::string_view start = comments_.pairs[i].start.view();
    if (start.size() > text.size() - at) continue;
    std::size_t k = 0;
    while (k < start.size() && start[k] == text[at + k]) ++k;
    if (k == start.size()) return i;
  }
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
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t end = unix ? text.find_first_of("\r\n", pos) : text.find('\r', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    tokens.setLine(line, pos);
    converter.observeLine(line, tokens);
    pos = end;
    if (pos < text.size()) pos += text.substr(pos).starts_with("\r\n") ? 2 : 1;
  }
}

}  // namespace recase
