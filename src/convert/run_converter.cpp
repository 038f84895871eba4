#include "convert/run_converter.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "text/text_search.h"

namespace recase {
namespace {

int pairCountOf(const CommentTable& comments) {
  return std::min<int>(comments.count, kMaxCommentPairs);
}

// The first bytes of the start markers.
std::string markerFirstBytes(const CommentTable& comments) {
  std::string bytes;
  for (int i = 1; i <= pairCountOf(comments); ++i)
    if (!comments.pairs[i].start.empty()) bytes += comments.pairs[i].start.view()[0];
  return bytes;
}

}  // namespace

bool RunConverter::handles(const CommentTable& comments) {
  const int m = pairCountOf(comments);
  for (int i = 1; i <= m; ++i) {
    const std::string_view start = comments.pairs[i].start.view();
    if (start.empty() || identClass(start[0]) == 0) return false;
    for (int j = 1; j <= m; ++j)
      if (i != j && comments.pairs[j].start.view().starts_with(start)) return false;
  }
  return true;
}

RunConverter::RunConverter(const CommentTable& comments, const SpellingIndex& index,
                           ScanMode mode, TextMode textMode)
    : index_(index),
      mode_(mode),
      lineFeedEnds_(textMode == TextMode::Unix),
      pairCount_(pairCountOf(comments)),
      codeBytes_(markerFirstBytes(comments), mode == ScanMode::ShiftJis) {
  for (int i = 1; i <= pairCount_; ++i) {
    starts_[i] = comments.pairs[i].start.view();
    ends_[i] = comments.pairs[i].end.view();
    markerByte_[static_cast<unsigned char>(starts_[i][0])] = true;
  }
}

int RunConverter::convert(std::span<char> text, std::size_t readable, int state) const {
  return run<true>(text.data(), text.size(), readable, state);
}

int RunConverter::stateAfter(std::string_view text, std::size_t readable, int state) const {
  // Nothing is written when nothing is respelled.
  return run<false>(const_cast<char*>(text.data()), text.size(), readable, state);
}

// Code text up to and including a start marker, then its region up to and including its end
// marker, and so on. Whether the code text is respelled or not, what is read at a place has not
// been written yet (tokens are respelled behind the scan), so both find the same markers.
template <bool Respell>
int RunConverter::run(char* text, std::size_t size, std::size_t readable, int state) const {
  std::size_t pos = 0;
  while (pos < size) {
    if (state != 0) {
      pos = regionEnd(text, size, pos, state);
      continue;
    }
    const std::size_t at = scanCode<Respell>(text, size, readable, pos);
    if (at == size) break;
    state = pairAt(text, size, at);
    const std::size_t markerEnd = at + starts_[state].size();
    // The marker itself is code text, with a token boundary before it.
    if constexpr (Respell) respell(text, readable, at, markerEnd);
    pos = markerEnd;
  }
  // A run ends at a line end or at the end of the input; either closes such a region.
  if (state != 0 && ends_[state].empty()) state = 0;
  return state;
}

// Respells (with Respell) the code text from `from` on up to the first place where a start
// marker begins, in Shift-JIS the first on the walk by characters, and returns that place, or
// the size when none follows. The scan goes 64 bytes at a time: a window's identifier bytes and
// stop bytes (markers' first bytes, lead bytes) come as bit masks; tokens begin where an
// identifier byte follows another byte and end at the next byte that is none. A line end is no
// identifier byte and begins no marker, so tokens and markers never reach over one. A lead byte
// at a line's end takes the line end's first byte as its trail byte here, which changes nothing:
// that byte is passed over either way, and the next one is where the next line's walk begins or
// the LF of a CR LF, passed over too.
template <bool Respell>
std::size_t RunConverter::scanCode(char* text, std::size_t size, std::size_t readable,
                                   std::size_t from) const {
  constexpr std::size_t kWindow = CodeBytes::kWindow;
  constexpr std::uint64_t kAll = ~std::uint64_t{0};
  std::size_t i = from;
  while (i < size) {
    std::uint64_t ident = 0, stops = 0;
    const char* window = text + i;
    char rest[kWindow];
    if (readable - i < kWindow) {  // near the end of what may be read: a copy of the rest
      std::memset(rest, 0, kWindow);
      std::memcpy(rest, text + i, size - i);
      window = rest;
    }
    if constexpr (Respell) {
      codeBytes_.classify(window, ident, stops);
    } else {
      stops = codeBytes_.stopsOf(window);  // no token is looked at
    }
    if (size - i < kWindow) {
      const std::uint64_t inside = (std::uint64_t{1} << (size - i)) - 1;
      ident &= inside;
      stops &= inside;
    }
    // The byte before i is never part of a token that is still to be respelled.
    std::uint64_t events = (ident & ~(ident << 1)) | stops;
    std::size_t next = i + kWindow;
    while (events != 0) {
      const int bit = std::countr_zero(events);
      const std::size_t at = i + static_cast<std::size_t>(bit);
      if ((stops >> bit & 1) != 0) {
        if (markerByte_[static_cast<unsigned char>(text[at])] && pairAt(text, size, at) != 0)
          return at;
        if (mode_ == ScanMode::SingleByte || !isLeadByte(text[at])) {
          events &= events - 1;
          continue;
        }
        const std::size_t past = static_cast<std::size_t>(bit) + 2;
        if (past >= kWindow) {
          next = at + 2;
          break;
        }
        // The trail byte is hidden; an identifier byte right after the character begins a token.
        events &= kAll << past;
        events |= ident & (std::uint64_t{1} << past);
        continue;
      }
      const std::uint64_t beyond = ~ident & (kAll << bit);
      if (beyond == 0) {  // the token goes on past the window
        std::size_t end = i + kWindow;
        while (end < size && identClass(text[end]) == 0) ++end;
        respellToken(text, readable, at, end);
        next = end;
        break;
      }
      const int endBit = std::countr_zero(beyond);
      respellToken(text, readable, at, i + static_cast<std::size_t>(endBit));
      events &= kAll << endBit;
    }
    i = next;
  }
  return size;
}

// The pair whose start marker begins at `at`, or 0; only one can.
int RunConverter::pairAt(const char* text, std::size_t size, std::size_t at) const {
  for (int i = 1; i <= pairCount_; ++i) {
    const std::string_view start = starts_[i];
    if (start.size() > size - at) continue;
    std::size_t k = 0;  // markers are short: byte by byte beats a call
    while (k < start.size() && start[k] == text[at + k]) ++k;
    if (k == start.size()) return i;
  }
  return 0;
}

// Where the region of pair `state` that goes on at `from` ends: after its end marker, with
// `state` set to 0, or at the size when the marker does not follow. A region whose end marker
// is empty ends at its line's end.
std::size_t RunConverter::regionEnd(const char* text, std::size_t size, std::size_t from,
                                    int& state) const {
  const std::string_view endMarker = ends_[state];
  const std::string_view rest(text + from, size - from);
  if (endMarker.empty()) {
    const std::size_t q = lineFeedEnds_ ? findEither(rest, 0, '\r', '\n') : rest.find('\r');
    state = 0;
    return q == std::string_view::npos ? size : from + q;
  }
  // In Shift-JIS the walk from `from` takes each line on its own: no lead byte stands right
  // before a line's first byte, so the lead-byte runs the search looks back over end there.
  const std::size_t q =
      mode_ == ScanMode::ShiftJis ? findTextDbcs(endMarker, rest) : findText(endMarker, rest);
  if (q == 0) return size;
  state = 0;
  return from + q - 1 + endMarker.size();
}

// Respells the identifier tokens of the code text from..to (one past the end): runs of
// identifier bytes, where in Shift-JIS a lead byte hides the byte after it.
void RunConverter::respell(char* text, std::size_t readable, std::size_t from,
                           std::size_t to) const {
  const bool dbcs = mode_ == ScanMode::ShiftJis;
  std::size_t i = from;
  while (i < to) {
    if (identClass(text[i]) != 0) {
      i += dbcs && isLeadByte(text[i]) ? 2 : 1;
      continue;
    }
    std::size_t j = i + 1;
    while (j < to && identClass(text[j]) == 0) ++j;
    respellToken(text, readable, i, j);
    i = j;
  }
}

void RunConverter::respellToken(char* text, std::size_t readable, std::size_t from,
                                std::size_t to) const {
  const std::size_t length = to - from;
  if (const char* spelling = index_.find(text + from, length, readable - from))
    std::memcpy(text + from, spelling, length);
}

}  // namespace recase
