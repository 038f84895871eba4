#include "convert/run_converter.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "convert/tokenizer.h"

namespace recase {
namespace {

int pairCountOf(const CommentTable& comments) {
  return std::min<int>(comments.count, kMaxCommentPairs);
}

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
constexpr unsigned char kCtrlZByte = 0x1A;  // ends DOS text; never cut at

// The bytes the scan looks for: the markers' first two bytes, and the line ends.
static_assert(2 + 4 * kMaxCommentPairs <= ByteMasks::kMaxBytes, "every byte sought has a mask");
std::string soughtBytes(const CommentTable& comments, TextMode textMode) {
  std::string bytes = textMode == TextMode::Unix ? "\r\n" : "\r";
  auto add = [&bytes](std::string_view marker) {
    for (const char byte : marker.substr(0, 2))
      if (bytes.find(byte) == std::string::npos) bytes += byte;
  };
  for (int i = 1; i <= pairCountOf(comments); ++i) {
    add(comments.pairs[i].start.view());
    add(comments.pairs[i].end.view());
  }
  return bytes;
}

}  // namespace

bool RunConverter::handles(const CommentTable& comments) {
  const int m = pairCountOf(comments);
  for (int i = 1; i <= m; ++i) {
    const std::string_view start = comments.pairs[i].start.view();
    if (start.empty() || isIdentByte(start[0])) return false;
    for (int j = 1; j <= m; ++j)
      if (i != j && comments.pairs[j].start.view().starts_with(start)) return false;
  }
  return true;
}

RunConverter::RunConverter(const CommentTable& comments, const SpellingIndex& index, ScanMode mode,
                           TextMode textMode)
    : index_(index),
      mode_(mode),
      pairCount_(pairCountOf(comments)),
      masks_(soughtBytes(comments, textMode), mode == ScanMode::ShiftJis) {
  const std::string sought = soughtBytes(comments, textMode);
  auto bytesOf = [&sought](std::string_view marker) {
    MarkerBytes bytes;
    if (!marker.empty()) bytes.first = static_cast<int>(sought.find(marker[0]));
    if (marker.size() >= 2) bytes.second = static_cast<int>(sought.find(marker[1]));
    return bytes;
  };
  lineEndBytes_ = {0, textMode == TextMode::Unix ? 1 : -1};  // "\r" first, then "\n"
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    cutAfter_[byte] = !isIdentByte(byte) && !(mode == ScanMode::ShiftJis && isLeadByte(byte)) &&
                      byte != '\r' && byte != '\n' && byte != kCtrlZByte;
  }
  for (int i = 1; i <= pairCount_; ++i)
    for (const std::string_view marker :
         {comments.pairs[i].start.view(), comments.pairs[i].end.view()})
      for (const char byte : marker) cutAfter_[static_cast<unsigned char>(byte)] = false;
  for (int i = 1; i <= pairCount_; ++i) {
    starts_[i] = comments.pairs[i].start.view();
    ends_[i] = comments.pairs[i].end.view();
    markerByte_[static_cast<unsigned char>(starts_[i][0])] = true;
    startBytes_[i] = bytesOf(starts_[i]);
    endBytes_[i] = bytesOf(ends_[i]);
  }
}

int RunConverter::convert(std::span<char> text, std::size_t readable, int state) const {
  return run<true>(text.data(), text.size(), readable, state, nullptr);
}

int RunConverter::convertFromCode(std::span<char> text, std::size_t readable,
                                  std::vector<std::size_t>& entries, std::size_t limit) const {
  entries.clear();
  Trace trace;
  trace.record = &entries;
  trace.limit = limit;
  return run<true>(text.data(), text.size(), readable, 0, &trace);
}

int RunConverter::convertAgain(std::span<char> converted, std::span<char> original,
                               std::size_t readable, int state,
                               const std::vector<std::size_t>& entries, int fromCode) const {
  if (state == 0) return fromCode;
  Trace trace;
  trace.entries = &entries;
  const int end = run<true>(original.data(), original.size(), readable, state, &trace);
  const bool met = trace.stoppedAt != static_cast<std::size_t>(-1);
  std::copy_n(original.begin(), met ? trace.stoppedAt : original.size(), converted.begin());
  return met ? fromCode : end;
}

std::size_t RunConverter::regionCandidate(const char* text, std::size_t size, std::size_t from,
                                          int state) const {
  if (from >= size) return size;
  const std::string_view rest(text + from, size - from);
  const std::string_view endMarker = ends_[static_cast<std::size_t>(state)];
  std::size_t q = std::string_view::npos;
  if (!endMarker.empty()) {
    q = rest.find(endMarker[0]);
  } else if (lineEndBytes_[1] >= 0) {
    q = findEither(rest, 0, '\r', '\n');
  } else {
    q = rest.find('\r');
  }
  return q == std::string_view::npos ? size : from + q;
}

std::uint64_t RunConverter::candidates(const ByteMasks::Window& window, MarkerBytes marker) {
  std::uint64_t mask = window.byte[static_cast<std::size_t>(marker.first)];
  if (marker.second >= 0)
    mask &= (window.byte[static_cast<std::size_t>(marker.second)] >> 1) | (std::uint64_t{1} << 63);
  return mask;
}

// One pass over the run, 64 bytes at a time: each window's bytes of interest come as bit masks,
// and the places where something happens are taken from them in order. In code text those are
// where a token begins (an identifier byte after another byte, or at the place the scan has
// reached), the start markers' first bytes and, in Shift-JIS, lead bytes; in a region, the end
// marker's first byte and lead bytes, or the line ends when its end marker is empty. A lead byte
// hides the byte after it, so in Shift-JIS the scan walks by characters as the line's own walk
// does. A line end is no identifier byte and in no marker, so tokens and markers never reach over
// one; a lead byte at a line's end takes the line end's first byte as its trail byte here, which
// changes nothing: that byte is passed over either way, and the next one is where the next
// line's walk begins or the LF of a CR LF, passed over too. Whether code text is respelled or
// not, what is read at a place has not been written yet (tokens are respelled behind the scan),
// so both find the same markers.
template <bool Respell>
int RunConverter::run(char* text, std::size_t size, std::size_t readable, int state,
                      Trace* trace) const {
  constexpr std::size_t kWindow = ByteMasks::kWindow;
  constexpr std::uint64_t kAll = ~std::uint64_t{0};
  const bool dbcs = mode_ == ScanMode::ShiftJis;
  std::size_t pos = 0;             // everything before it is done
  std::size_t tokenStart = kNone;  // a token that goes on from the window before
  ByteMasks::Window window;
  char rest[kWindow];
  for (std::size_t i = 0; i < size; i += kWindow) {
    if (pos >= i + kWindow) continue;  // passed over by a marker or a character
    const char* bytes = text + i;
    if (readable - i < kWindow) {  // near the end of what may be read: a copy of the rest
      std::memset(rest, 0, kWindow);
      std::memcpy(rest, text + i, size - i);
      bytes = rest;
    }
    masks_.classify<Respell>(bytes, window);
    const std::uint64_t inside = size - i < kWindow ? (std::uint64_t{1} << (size - i)) - 1 : kAll;
    const std::uint64_t ident = window.ident & inside;
    if (tokenStart != kNone) {
      if (ident == kAll) continue;  // the whole window is more of the token
      const std::size_t end = i + static_cast<std::size_t>(std::countr_zero(~ident));
      respellToken(text, readable, tokenStart, end);
      tokenStart = kNone;
      pos = end;
    }
    // Where markers may begin in this window; each is checked whole where the scan meets it.
    std::uint64_t starts = window.lead;
    std::array<std::uint64_t, kMaxCommentPairs + 1> ends{};
    for (int k = 1; k <= pairCount_; ++k) {
      starts |= candidates(window, startBytes_[k]);
      if (!ends_[k].empty()) {
        ends[k] = candidates(window, endBytes_[k]) | window.lead;
      } else {
        ends[k] = window.byte[0];
        if (lineEndBytes_[1] >= 0) ends[k] |= window.byte[1];
      }
    }
    std::size_t skipTo = 0;
    for (;;) {
      const std::size_t low = pos > i ? pos - i : 0;
      if (low >= kWindow) break;
      std::uint64_t events = 0;
      if (state == 0) {
        events = starts;
        if constexpr (Respell)
          events |= (ident & ~(ident << 1)) | (ident & (std::uint64_t{1} << low));
      } else {
        events = ends[static_cast<std::size_t>(state)];
      }
      events &= inside & (kAll << low);
      if (events == 0) {
        // Nothing in this window ends the region: on at the speed of memchr to a byte that may
        // (in Shift-JIS only to a line end, since the walk by characters must see lead bytes).
        if (state != 0 && (!dbcs || ends_[state].empty()))
          skipTo = regionCandidate(text, size, i + kWindow, state);
        break;
      }
      const int bit = std::countr_zero(events);
      const std::size_t at = i + static_cast<std::size_t>(bit);
      const auto byte = static_cast<unsigned char>(text[at]);
      if (state == 0) {
        if (Respell && (ident >> bit & 1) != 0) {  // a token
          const std::uint64_t beyond = ~ident & (kAll << bit);
          if (beyond == 0) {
            tokenStart = at;
            pos = i + kWindow;
            break;
          }
          pos = i + static_cast<std::size_t>(std::countr_zero(beyond));
          respellToken(text, readable, at, pos);
          continue;
        }
        if (markerByte_[byte]) {
          if (const int pair = pairAt(text, size, at); pair != 0) {
            if (trace != nullptr) {
              if (trace->record != nullptr) {
                if (trace->record->size() < trace->limit) trace->record->push_back(at);
              } else {
                const std::vector<std::size_t>& entries = *trace->entries;
                while (trace->next < entries.size() && entries[trace->next] < at) ++trace->next;
                if (trace->next < entries.size() && entries[trace->next] == at) {
                  trace->stoppedAt = at;  // the pass from code text began this region too
                  return 0;
                }
              }
            }
            // The marker itself is code text, with a token boundary before it.
            pos = at + starts_[pair].size();
            if constexpr (Respell) respell(text, readable, at, pos);
            state = pair;
            continue;
          }
        }
        pos = at + (dbcs && isLeadByte(byte) ? 2 : 1);
        continue;
      }
      const std::string_view endMarker = ends_[state];
      if (endMarker.empty()) {  // a line end closes the region; it is code text
        state = 0;
        pos = at;
        continue;
      }
      if (endMarker.size() <= size - at && byte == static_cast<unsigned char>(endMarker[0]) &&
          std::equal(endMarker.begin() + 1, endMarker.end(), text + at + 1)) {
        state = 0;
        pos = at + endMarker.size();
        continue;
      }
      pos = at + (dbcs && isLeadByte(byte) ? 2 : 1);
    }
    if (skipTo > i + kWindow) i = skipTo - kWindow;  // the next window begins there
  }
  if (Respell && tokenStart != kNone) respellToken(text, readable, tokenStart, size);
  return state;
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

// Respells the identifier tokens of the code text from..to (one past the end).
void RunConverter::respell(char* text, std::size_t readable, std::size_t from,
                           std::size_t to) const {
  forEachIdentifier(text, from, to, mode_, [&](std::size_t begin, std::size_t end) {
    respellToken(text, readable, begin, end);
  });
}

void RunConverter::respellToken(char* text, std::size_t readable, std::size_t from,
                                std::size_t to) const {
  const std::size_t length = to - from;
  if (const char* spelling = index_.find(text + from, length, readable - from))
    std::memcpy(text + from, spelling, length);
}

}  // namespace recase
