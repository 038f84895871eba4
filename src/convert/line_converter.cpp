#include "convert/line_converter.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "convert/off_on.h"
#include "convert/tokenizer.h"
#include "platform/input_file.h"
#include "platform/output_file.h"
#include "text/byte_scan.h"
#include "text/text_search.h"

namespace recase {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

// True when a marker found at `a` comes after one found at `b`; one not found (kNone) comes
// before every one found.
bool foundLater(std::size_t a, std::size_t b) { return a != kNone && (b == kNone || a > b); }

// True when `text` begins with `marker`; markers are short, so byte by byte beats a call.
bool beginsWith(std::string_view text, std::string_view marker) {
  if (text.size() < marker.size()) return false;
  for (std::size_t i = 0; i < marker.size(); ++i)
    if (text[i] != marker[i]) return false;
  return true;
}

// True when `pattern` occurs whole at index `at` of `text` (an empty pattern occurs anywhere).
bool occursAt(std::string_view pattern, std::string_view text, std::size_t at) {
  return beginsWith(text.substr(at), pattern);
}

}  // namespace

LineConverter::LineConverter(const CompiledDictionary& dictionary, const ConversionPlan& plan)
    : index_(dictionary), mode_(plan.mode), comments_(dictionary.comments) {
  comments_.count = std::min<std::uint16_t>(comments_.count, kMaxCommentPairs);
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    if (isIdentByte(byte)) kind_[byte] |= kIdentByte;
    if (mode_ == ScanMode::ShiftJis && isLeadByte(byte)) kind_[byte] |= kLeadByte;
  }
  byKinds_ = plan.path == ConversionPath::LinesByRegionKinds;
  if (byKinds_) {
    for (int i = 1; i <= comments_.count; ++i) {
      const CommentPair& pair = comments_.pairs[i];
      nests_[static_cast<std::size_t>(i)] = pair.nests;
      if (pair.start.empty())
        mayOpen_.fill(true);
      else
        mayOpen_[static_cast<unsigned char>(pair.start.view()[0])] = true;
      if (pair.kind != PairKind::Word && pair.start.empty())
        innerFirst_.fill(true);
      else if (pair.kind != PairKind::Word)
        innerFirst_[static_cast<unsigned char>(pair.start.view()[0])] = true;
      if (pair.kind == PairKind::Word) {  // in either case
        const char first = pair.start.view()[0];
        mayOpen_[static_cast<unsigned char>(upperCaseByte(first))] = true;
        const char lower = first >= 'A' && first <= 'Z' ? static_cast<char>(first + 32) : first;
        mayOpen_[static_cast<unsigned char>(lower)] = true;
        wordFirst_[static_cast<unsigned char>(lower)] = true;
        wordFirst_[static_cast<unsigned char>(upperCaseByte(first))] = true;
        hasWords_ = true;
      }
    }
    // Where no start marker is empty or begins with an identifier byte, no opening begins inside
    // an identifier, and code text is respelled on the way, as the quick scan does.
    kindsQuick_ = true;
    for (int i = 1; i <= comments_.count; ++i) {
      const std::string_view start = comments_.pairs[i].start.view();
      if (comments_.pairs[i].kind == PairKind::Word) continue;  // found as whole tokens
      if (start.empty() || isIdentByte(start[0])) kindsQuick_ = false;
    }
    if (kindsQuick_)
      for (int i = 1; i <= comments_.count; ++i)
        if (comments_.pairs[i].kind != PairKind::Word)
          kind_[static_cast<unsigned char>(comments_.pairs[i].start.view()[0])] |= kMarkerByte;
    return;
  }
  quickScan_ = plan.path == ConversionPath::LinesQuickScan;
  if (!quickScan_) return;
  // The pair order changes as lines are converted, but not the set of start markers' first
  // bytes, which the scan of code text stops at.
  for (int i = 1; i <= comments_.count; ++i)
    kind_[static_cast<unsigned char>(comments_.pairs[i].start.view()[0])] |= kMarkerByte;
}

void LineConverter::convertLine(std::span<char> line, std::size_t readable) {
  line_ = line;
  readable_ = readable;
  pos_ = 0;
  ++lineNumber_;  // what searches_ hold of earlier lines is forgotten
  nonLead_ = 0;
  if (byKinds_) {
    // A code body ends at the first place of its closing, whatever is open inside it then: the
    // steps go over the line up to there as if the line ended there.
    const std::span<char> whole = line_;
    for (;;) {
      if (bodyClose_.empty()) {
        convertPartByKinds();
        if (bodyClose_.empty()) break;
        continue;
      }
      const std::string_view rest(whole.data() + pos_, whole.size() - pos_);
      const std::size_t q =
          mode_ == ScanMode::ShiftJis ? findTextDbcs(bodyClose_, rest) : findText(bodyClose_, rest);
      if (q == std::string_view::npos) {
        convertPartByKinds();
        break;
      }
      line_ = whole.first(pos_ + q);
      convertPartByKinds();
      line_ = whole;
      pos_ += bodyClose_.size();
      bodyClose_.clear();
      state_ = 0;
      inner_ = 0;
      afterBodyWord_ = false;
    }
    if (state_ == 0) return;
    // At the line's end a region closes whose end marker is empty, and a line-bounded one unless
    // the line ends with its continuation marker.
    // Inside a word region it is the region open inside it that may close.
    const CommentPair& open = comments_.pairs[inner_ != 0 ? inner_ : state_];
    if (open.kind == PairKind::Tagged || open.kind == PairKind::Word) return;
    if (open.end.empty()) {
      closeOpen();
    } else if (open.kind == PairKind::LineBounded) {
      std::string_view text(line_.data(), line_.size());
      while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
      const std::string_view continuation = open.continuation.view();
      if (continuation.empty() || !text.ends_with(continuation)) closeOpen();
    }
    return;
  }
  while (pos_ < line_.size()) {
    if (state_ == 0) {
      convertCode();
    } else {
      continueRegion();
    }
  }
  // A region that runs to the end of its line closes there, also when its start marker was the
  // last thing on the line and so left no rest for continueRegion to close it in.
  if (state_ != 0 && comments_.pairs[state_].end.empty()) state_ = 0;
}

// The steps by region kinds from pos_ to the line's end, or to right after the opening of a code
// body.
void LineConverter::convertPartByKinds() {
  const bool inBody = !bodyClose_.empty();
  while (pos_ < line_.size()) {
    if (state_ == 0) {
      convertCodeByKinds();
      if (!inBody && !bodyClose_.empty()) return;
    } else {
      continueRegionByKinds();
    }
  }
}

// Whether the code text from..to ends with a body word as a whole token, blanks after it; when
// it is all blanks, whether the text before it did (afterBodyWord_), regions passed over.
bool LineConverter::endsWithBodyWord(std::size_t from, std::size_t to) const {
  if (comments_.bodyWordCount == 0) return false;
  std::size_t last = to;
  while (last > from && (line_[last - 1] == ' ' || line_[last - 1] == '\t')) --last;
  if (last == from) return afterBodyWord_;
  std::size_t first = last;
  while (first > from && isIdentByte(line_[first - 1])) --first;
  if (first == last) return false;
  if (mode_ == ScanMode::ShiftJis) {
    // The token begins at the first character start of the run: a trail byte is no token's.
    std::size_t at = from;
    while (at < first) at += isLeadByte(line_[at]) ? 2 : 1;
    if (at >= last) return false;
    first = at;
  }
  for (int i = 0; i < comments_.bodyWordCount; ++i) {
    const std::string_view word = comments_.bodyWords[static_cast<std::size_t>(i)].view();
    if (word.size() != last - first) continue;
    bool same = true;
    for (std::size_t k = 0; k < word.size() && same; ++k)
      same = upperCaseByte(line_[first + k]) == upperCaseByte(word[k]);
    if (same) return true;
  }
  return false;
}

void LineConverter::observeLine(std::string_view line, TokenObserver& observer) {
  observer_ = &observer;
  // Observing writes nothing into the line, so it may be read-only.
  convertLine(std::span<char>(const_cast<char*>(line.data()), line.size()));
  observer_ = nullptr;
}

// Code text from pos_ up to and including the earliest start marker (the whole rest when there
// is none): its identifier tokens are respelled. The start marker is code text too, so a marker
// made of identifier bytes is looked up with the bytes before it.
void LineConverter::convertCode() {
  if (quickScan_) {
    // The code text up to the first start marker is respelled on the way; only a line that
    // holds a marker needs the searches that find every pair's next marker and reorder them.
    const std::size_t at = scanCode();
    if (at == line_.size()) {
      pos_ = at;
      return;
    }
    // No marker begins before `at` on the way from pos_, so every pair's next marker is the
    // same sought from `at`; the text before it is respelled already and is not searched again.
    pos_ = at;
    state_ = findEarliestComment();
    const std::size_t chunkEnd = found_[state_] + comments_.pairs[state_].start.size();
    respell(at, chunkEnd);  // the marker itself is code text, a token boundary before it
    pos_ = chunkEnd;
    return;
  }
  std::size_t chunkEnd = line_.size();
  if (comments_.count > 0) {
    state_ = findEarliestComment();
    if (state_ != 0) chunkEnd = found_[state_] + comments_.pairs[state_].start.size();
  }
  respell(pos_, chunkEnd);
  pos_ = chunkEnd;
}

// The length of the opening of pair `pair` at `at`, or kNone; a tagged one leaves its tag in
// tag_. A tag is the longest run of up to 32 tag bytes there, then the marker after it must come.
std::size_t LineConverter::openingAt(int pair, std::size_t at) {
  const CommentPair& p = comments_.pairs[pair];
  const std::string_view start = p.start.view();
  const std::size_t size = line_.size();
  if (p.kind == PairKind::Word) return wordAt(start, at) ? start.size() : kNone;
  if (!occursAt(start, std::string_view(line_.data(), size), at)) return kNone;
  if (p.kind == PairKind::LineStart && at != 0) return kNone;
  if (p.kind != PairKind::Tagged) return start.size();
  const std::string_view tagBytes = p.tagBytes.view();
  const std::size_t tagStart = at + start.size();
  std::size_t end = tagStart;
  const std::size_t limit = std::min(size, tagStart + kMaxMarkerBytes);
  for (; end < limit; ++end) {
    const char byte = line_[end];
    const bool tagByte = tagBytes.empty()
                             ? isIdentByte(byte) && !(end == tagStart && byte >= '0' && byte <= '9')
                             : tagBytes.find(byte) != std::string_view::npos;
    if (!tagByte) break;
  }
  if (!occursAt(p.startAfterTag.view(), std::string_view(line_.data(), size), end)) return kNone;
  tag_.assign(line_.data() + tagStart, end - tagStart);
  return end + p.startAfterTag.size() - at;
}

// Whether `word` stands at `at` of the line as a whole identifier token, letters in either case.
bool LineConverter::wordAt(std::string_view word, std::size_t at) const {
  const std::size_t size = line_.size();
  if (size - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (upperCaseByte(line_[at + i]) != upperCaseByte(word[i])) return false;
  return (at == 0 || !isIdentByte(line_[at - 1])) &&
         (at + word.size() == size || !isIdentByte(line_[at + word.size()]));
}

// Code text from pos_ on, by region kinds: the walk by characters stops at the first place where
// some pair opens, the first in the table's order there, and the code before it is respelled. A
// plain pair's start marker is code text, as on the other paths; the opening of any other kind
// is a part of its region, so no byte of a tag is respelled.
void LineConverter::convertCodeByKinds() {
  const std::size_t size = line_.size();
  if (kindsQuick_) {
    const char* text = line_.data();
    for (std::size_t i = pos_; i < size;) {
      const unsigned char kind = kind_[static_cast<unsigned char>(text[i])];
      if (kind == 0) {
        ++i;
      } else if (kind == kIdentByte) {
        std::size_t j = i + 1;
        while (j < size && kind_[static_cast<unsigned char>(text[j])] == kIdentByte) ++j;
        respellToken(i, j);
        // A word pair opens at a token that is its start word, a whole token; a marker of any
        // other kind never begins with an identifier byte here.
        if (hasWords_ && wordFirst_[static_cast<unsigned char>(text[i])])
          for (int k = 1; k <= comments_.count; ++k)
            if (comments_.pairs[k].kind == PairKind::Word && openingAt(k, i) != kNone) {
              openRegion(k, i, j - i);
              return;
            }
        i = j;
      } else {
        if ((kind & kMarkerByte) != 0) {
          for (int k = 1; k <= comments_.count; ++k) {
            // A word pair opens with its token above; no other pair whose marker begins
            // otherwise.
            const CommentPair& pair = comments_.pairs[k];
            if (pair.kind == PairKind::Word || pair.start.view()[0] != text[i]) continue;
            const std::size_t length = openingAt(k, i);
            if (length == kNone) continue;
            // The code before the opening is respelled; a plain start marker is code text too,
            // with a token boundary before it.
            if (pair.kind == PairKind::Plain) respell(i, i + length);
            openRegion(k, i, length);
            return;
          }
        }
        i += (kind & kLeadByte) != 0 ? 2 : 1;
      }
    }
    afterBodyWord_ = endsWithBodyWord(pos_, size);
    pos_ = size;
    return;
  }
  const bool dbcs = mode_ == ScanMode::ShiftJis;
  for (std::size_t at = pos_; at < size; at += dbcs && isLeadByte(line_[at]) ? 2 : 1) {
    if (!mayOpen_[static_cast<unsigned char>(line_[at])]) continue;
    for (int k = 1; k <= comments_.count; ++k) {
      const std::size_t length = openingAt(k, at);
      if (length == kNone) continue;
      const PairKind kind = comments_.pairs[k].kind;
      respell(pos_, kind == PairKind::Plain || kind == PairKind::Word ? at + length : at);
      openRegion(k, at, length);
      return;
    }
  }
  respell(pos_, size);
  afterBodyWord_ = endsWithBodyWord(pos_, size);
  pos_ = size;
}

// Opens the region of pair `k` whose opening of `length` bytes is at `at`: a directive there
// switches the nesting pairs, a tagged pair takes the closing its tag asks for.
void LineConverter::openRegion(int k, std::size_t at, std::size_t length) {
  const CommentPair& pair = comments_.pairs[k];
  applyDirective(k, at);
  // A body word before the opening, blanks, line ends and whole regions between, opens a body
  // here; a region passes it on to the code after it, a word pair its start word.
  const bool before = endsWithBodyWord(pos_, at);
  const bool body = pair.kind == PairKind::Tagged && bodyClose_.empty() && before;
  afterBodyWord_ =
      pair.kind == PairKind::Word ? endsWithBodyWord(pos_, at + length) : before && !body;
  if (body) {
    bodyClose_.assign(pair.end.view());
    bodyClose_ += tag_;
    bodyClose_ += pair.endAfterTag.view();
    pos_ = at + length;
    return;
  }
  state_ = k;
  takeClosing(k);
  pos_ = at + length;
}

// A directive that begins at `at`, where pair `k` opens, switches every nesting pair.
void LineConverter::applyDirective(int k, std::size_t at) {
  const std::size_t size = line_.size();
  for (int d = 0; d < comments_.directiveCount; ++d) {
    const ModeDirective& directive = comments_.directives[static_cast<std::size_t>(d)];
    const std::string_view text = directive.text.view();
    if (directive.pair != k || size - at < text.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < text.size() && same; ++i)
      same = upperCaseByte(line_[at + i]) == upperCaseByte(text[i]);
    if (same) {
      for (int n = 1; n <= comments_.count; ++n)
        if (comments_.pairs[n].kind == PairKind::Nesting)
          nests_[static_cast<std::size_t>(n)] = directive.nests;
      return;
    }
  }
}

// The region of pair `k` has opened: its depth is 1, a tagged one waits for its tag's closing.
void LineConverter::takeClosing(int k) {
  const CommentPair& pair = comments_.pairs[k];
  depth_ = 1;
  if (pair.kind == PairKind::Tagged) {
    close_.assign(pair.end.view());
    close_ += tag_;
    close_ += pair.endAfterTag.view();
  }
}

// In the region of word pair state_, from pos_ on: up to the end word, which stays code text,
// or into the region of another pair that opens first (the end word first at one place, then
// the table's order), or to the line's end. The end word counts only where no barred byte
// stands right before it.
void LineConverter::continueWordRegion() {
  const CommentPair& pair = comments_.pairs[state_];
  const std::string_view end = pair.end.view(), barred = pair.barredBefore.view();
  const char lower = end[0] >= 'A' && end[0] <= 'Z' ? static_cast<char>(end[0] + 32) : end[0];
  const char upper = upperCaseByte(end[0]);
  const bool dbcs = mode_ == ScanMode::ShiftJis;
  for (std::size_t at = pos_; at < line_.size(); at += dbcs && isLeadByte(line_[at]) ? 2 : 1) {
    const char byte = line_[at];
    if ((byte == lower || byte == upper) && wordAt(end, at) &&
        (at == 0 || barred.find(line_[at - 1]) == std::string_view::npos)) {
      pos_ = at;
      state_ = 0;
      return;
    }
    if (!innerFirst_[static_cast<unsigned char>(byte)]) continue;
    for (int k = 1; k <= comments_.count; ++k) {
      if (comments_.pairs[k].kind == PairKind::Word) continue;
      const std::size_t length = openingAt(k, at);
      if (length == kNone) continue;
      applyDirective(k, at);
      takeClosing(k);
      inner_ = k;
      pos_ = at + length;
      return;
    }
  }
  pos_ = line_.size();
}

// The region of pair state_ by region kinds, from pos_ on, up to and including its closing, or
// to the line's end.
void LineConverter::continueRegionByKinds() {
  if (comments_.pairs[state_].kind == PairKind::Word && inner_ == 0) {
    continueWordRegion();
    return;
  }
  const int open = inner_ != 0 ? inner_ : state_;  // inside a word region: the region in it
  const CommentPair& pair = comments_.pairs[open];
  const std::string_view rest(line_.data() + pos_, line_.size() - pos_);
  const bool dbcs = mode_ == ScanMode::ShiftJis;
  auto find = [&](std::string_view marker) {
    return dbcs ? findTextDbcs(marker, rest) : findText(marker, rest);
  };
  std::size_t through = kNone;
  if (pair.kind == PairKind::Tagged) {
    if (const std::size_t q = find(close_); q != kNone) through = q + close_.size();
  } else if (pair.end.empty()) {
    through = rest.size();
  } else if (pair.kind == PairKind::Nesting && nests_[static_cast<std::size_t>(open)]) {
    const std::string_view start = pair.start.view(), end = pair.end.view();
    for (std::size_t at = 0; at < rest.size();) {
      // In single-byte text the walk jumps to the next byte that may begin either marker.
      if (!dbcs) {
        at = findEither(rest, at, start[0], end[0]);
        if (at == std::string_view::npos) break;
      }
      if (rest[at] == end[0] && occursAt(end, rest, at)) {
        at += end.size();
        if (--depth_ == 0) {
          through = at;
          break;
        }
      } else if (rest[at] == start[0] && occursAt(start, rest, at)) {
        at += start.size();
        ++depth_;
      } else {
        at += dbcs && isLeadByte(rest[at]) ? 2 : 1;
      }
    }
  } else if (const std::size_t q = find(pair.end.view()); q != kNone) {
    through = q + pair.end.size();
  }
  if (through == kNone) {
    pos_ = line_.size();
    return;
  }
  pos_ += through;
  closeOpen();
}

// Closes the region open innermost: the one inside a word region, else that of state_.
void LineConverter::closeOpen() {
  if (inner_ != 0) {
    inner_ = 0;
    depth_ = 1;
  } else {
    state_ = 0;
  }
}

// Text inside the region of pair state_, from pos_ on: it stays as it is, up to and including
// the end marker, or to the end of the line when the end marker is not in it.
void LineConverter::continueRegion() {
  const std::string_view endMarker = comments_.pairs[state_].end.view();
  if (endMarker.empty()) {
    pos_ = line_.size();
    state_ = 0;
    return;
  }
  const std::string_view rest(line_.data() + pos_, line_.size() - pos_);
  const std::size_t q =
      mode_ == ScanMode::ShiftJis ? findTextDbcs(endMarker, rest) : findText(endMarker, rest);
  if (q == std::string_view::npos) {
    pos_ = line_.size();
    return;
  }
  pos_ += q + endMarker.size();
  state_ = 0;
}

// Respells the code text from pos_ on, up to the first place where a start marker occurs (in
// Shift-JIS, the first on the walk by characters from pos_), and returns that place, or the
// line's length when no marker follows. No marker begins with an identifier byte here, so a
// marker never begins inside an identifier token, and the identifier tokens that end before it
// are those that nextToken cuts from the piece.
std::size_t LineConverter::scanCode() {
  const char* text = line_.data();
  const std::size_t size = line_.size();
  std::size_t i = pos_;
  while (i < size) {
    const unsigned char kind = kind_[static_cast<unsigned char>(text[i])];
    if (kind == 0) {
      ++i;
    } else if (kind == kIdentByte) {
      std::size_t j = i + 1;
      while (j < size && kind_[static_cast<unsigned char>(text[j])] == kIdentByte) ++j;
      respellToken(i, j);
      i = j;
    } else {
      if ((kind & kMarkerByte) != 0 && markerStartsAt(i)) return i;
      i += (kind & kLeadByte) != 0 ? 2 : 1;
    }
  }
  return size;
}

bool LineConverter::markerStartsAt(std::size_t at) const {
  const std::string_view rest(line_.data() + at, line_.size() - at);
  for (int i = 1; i <= comments_.count; ++i) {
    const std::string_view start = comments_.pairs[i].start.view();
    if (start[0] == rest[0] && beginsWith(rest, start)) return true;
  }
  return false;
}

// Sets every pair's found place (its index in the whole line, kNone for none) to its next
// start marker at or after pos_, then orders the pairs by exchange: for i < j, pairs i and j
// change places when i was found later than j, a pair not found counting as found before all
// others. Pairs not found thus move to the front, and of pairs found at the same place the one
// that the exchange leaves first wins. The order stays for the following pieces and lines.
// Returns the first pair found in the new order, or 0.
int LineConverter::findEarliestComment() {
  const int m = comments_.count;
  for (int i = 1; i <= m; ++i) found_[i] = nextStart(i);
  for (int i = 1; i < m; ++i)
    for (int j = i + 1; j <= m; ++j)
      if (foundLater(found_[i], found_[j])) {
        std::swap(comments_.pairs[i], comments_.pairs[j]);
        std::swap(found_[i], found_[j]);
        std::swap(searches_[i], searches_[j]);
      }
  for (int i = 1; i <= m; ++i)
    if (found_[i] != kNone) return i;
  return 0;
}

LineConverter::StartSearch& LineConverter::searchOf(int pair) {
  StartSearch& search = searches_[pair];
  if (search.line != lineNumber_) search = StartSearch{lineNumber_};
  return search;
}

// The index of the first occurrence of pair `pair`'s start marker in the rest of the line from
// pos_ (in Shift-JIS, the first at a character start of that rest), or kNone.
//
// Each piece of code text would search the whole rest of the line again, which makes a long line
// full of markers cost the square of its length. Instead the result of a search stays in
// searches_ for the rest of the line: pos_ only grows, so a marker found at or after pos_ is
// still the first one, and a marker not found is never found later.
std::size_t LineConverter::nextStart(int pair) {
  if (mode_ == ScanMode::ShiftJis) return nextStartDbcs(pair);
  StartSearch& search = searchOf(pair);
  if (!search.searched || (search.found != kNone && search.found < pos_)) {
    const std::string_view marker = comments_.pairs[pair].start.view();
    const std::string_view line(line_.data(), line_.size());
    const std::size_t at =
        marker.empty() ? (pos_ < line.size() ? pos_ : kNone) : findFrom(marker, line, pos_);
    search.found = at == std::string_view::npos ? kNone : at;
    search.searched = true;
  }
  return search.found;
}

// In Shift-JIS the search walks the rest of the line by characters from pos_, a lead byte taking
// the next byte with it, so where it looks depends on where it starts. Let y be the first byte at
// or after pos_ that is no lead byte. The walk from pos_ looks at pos_, pos_ + 2, ... as far as
// y, and from y + 1 on it goes exactly as every walk that starts at or before y: a walk that
// meets y steps on to y + 1, and one that takes y as a trail byte lands on y + 1 too. So the
// result is the first place of pos_'s parity up to y where the marker occurs, kept per parity
// while pos_ stays in this run of lead bytes, or else the first one on the walk from y + 1, kept
// from an earlier search whose walk passes y + 1. Each part is searched again only when pos_ has
// passed what it found, and then from a place past everything it searched before, so all the
// searches of a line cost time linear in its length.
std::size_t LineConverter::nextStartDbcs(int pair) {
  StartSearch& search = searchOf(pair);
  const std::string_view marker = comments_.pairs[pair].start.view();
  const std::string_view line(line_.data(), line_.size());
  const std::size_t y = firstNonLeadFrom(pos_);
  const std::size_t parity = pos_ & 1;
  if (search.runEnd != y) {
    search.runEnd = y;
    search.runSearched = {false, false};
  }
  std::size_t& inRun = search.runFound[parity];
  if (!search.runSearched[parity] || (inRun != kNone && inRun < pos_)) {
    inRun = kNone;
    for (std::size_t at = pos_; at <= y && at < line.size(); at += 2)
      if (occursAt(marker, line, at)) {
        inRun = at;
        break;
      }
    search.runSearched[parity] = true;
  }
  if (inRun != kNone) return inRun;
  const std::size_t common = y + 1;
  if (common >= line.size()) return kNone;
  if (!search.searched || (search.found != kNone && search.found < common)) {
    const std::size_t q = findTextDbcs(marker, line.substr(common));
    search.found = q == std::string_view::npos ? kNone : common + q;
    search.searched = true;
  }
  return search.found;
}

// The first index at or after `at` whose byte is no lead byte, or the line's length. Asked for
// places that never go back within a line, so the scan goes over each byte once.
std::size_t LineConverter::firstNonLeadFrom(std::size_t at) {
  if (nonLead_ < at) nonLead_ = at;
  while (nonLead_ < line_.size() && isLeadByte(line_[nonLead_])) ++nonLead_;
  return nonLead_;
}

// Respells the identifier tokens of the code text from..to (one past the end) in place.
void LineConverter::respell(std::size_t from, std::size_t to) {
  forEachIdentifier(line_.data(), from, to, mode_,
                    [this](std::size_t begin, std::size_t end) { respellToken(begin, end); });
}

void convertLines(BlockReader& input, OutputFile& output, LineConverter& converter,
                  TextMode textMode) {
  std::span<char> line;
  std::string_view lineEnd;
  // What is converted goes out before the program waits for more input from a pipe.
  input.flushBeforeWaiting(output);
  OffOnRanges offOn(textMode);
  std::vector<KeptRange> ranges;
  KeptBytes kept;
  while (input.nextLine(line, lineEnd)) {
    ranges.clear();
    offOn.next({line.data(), line.size()}, ranges);
    if (!ranges.empty()) kept.take({line.data(), line.size()}, 0, ranges);
    converter.convertLine(line, line.size() + lineEnd.size() + InputFile::kReadableSlack);
    if (!ranges.empty()) kept.restore(line);
    // The line end lies right after the line, so a line that keeps it goes out in one piece.
    const std::string_view text(line.data(), line.size() + lineEnd.size());
    if (textMode == TextMode::Unix || lineEnd == "\r\n") {
      output.write(text);  // in Unix text none after a last line without one
    } else {
      output.writeLine(text.substr(0, line.size()));
    }
  }
}

void LineConverter::respellToken(std::size_t from, std::size_t to) {
  if (observer_ != nullptr) {
    observer_->token(from, to);
    return;
  }
  const std::size_t length = to - from;
  if (length > kMaxIdentBytes) return;  // longer than any dictionary entry
  char* token = line_.data() + from;
  const std::size_t readable = readable_ - from;
  if (const char* spelling = index_.find(token, length, readable))
    std::memcpy(token, spelling, length);
}

}  // namespace recase
