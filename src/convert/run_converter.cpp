#include "convert/run_converter.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "convert/conversion_plan.h"
#include "convert/tokenizer.h"
#include "text/byte_scan.h"

namespace recase {
namespace {

int pairCountOf(const CommentTable& comments) {
  return std::min<int>(comments.count, kMaxCommentPairs);
}

constexpr std::size_t kWindow = WindowClassifier::kWindow;
constexpr std::uint64_t kAll = ~std::uint64_t{0};
constexpr unsigned char kCtrlZByte = 0x1A;  // ends DOS text; never cut at

// The place of the lowest zero bit of the word, 64 when there is none, without the branch that
// std::countr_zero takes on a word of zero bits where the processor may lack a count that
// handles one.
inline std::size_t lowestZero(std::uint64_t word) {
  const std::uint64_t zeros = ~word;
  return static_cast<std::size_t>(std::countr_zero(zeros | std::uint64_t{1} << 63)) +
         (zeros == 0 ? 1 : 0);
}

// The place of the lowest one bit of a word that has one.
inline std::size_t lowestOne(std::uint64_t word) {
  return static_cast<std::size_t>(__builtin_ctzll(word));
}

inline std::uint64_t loadWord(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// By a length up to 8, the bytes of a word that many bytes long.
constexpr std::array<std::uint64_t, 9> kOwnBytes = [] {
  std::array<std::uint64_t, 9> masks{};
  for (std::size_t length = 0; length < masks.size(); ++length)
    masks[length] = length == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * length)) - 1;
  return masks;
}();

// Copies `length` bytes (1 to 32) in two stores that may overlap, where memcpy would be a call.
inline void copyShort(char* to, const char* from, std::size_t length) {
  auto copyTwo = [&](auto word) {
    constexpr std::size_t n = sizeof word;
    std::memcpy(&word, from, n);
    decltype(word) tail;
    std::memcpy(&tail, from + length - n, n);
    std::memcpy(to, &word, n);
    std::memcpy(to + length - n, &tail, n);
  };
  if (length >= 16) {
    for (std::size_t i = 0; i + 16 <= length; i += 16) std::memcpy(to + i, from + i, 16);
    std::memcpy(to + length - 16, from + length - 16, 16);
  } else if (length >= 8) {
    copyTwo(std::uint64_t{});
  } else if (length >= 4) {
    copyTwo(std::uint32_t{});
  } else if (length >= 2) {
    copyTwo(std::uint16_t{});
  } else {
    to[0] = from[0];
  }
}

// Windows classified ahead, a few at a time.
constexpr std::size_t kBatch = 8;

}  // namespace

// What a pass records of the places where regions begin, or stops at.
struct RunConverter::Trace {
  std::vector<std::size_t>* record = nullptr;  // recording, up to `limit` places
  std::size_t limit = 0;
  const std::vector<std::size_t>* entries = nullptr;  // else stopping at one of these
  std::size_t next = 0;                               // the first entry not passed yet
  std::size_t stoppedAt = kNone;
};
// The places of one window of kWindow bytes where something may happen, as bit masks.
struct RunConverter::Events {
  const char* bytes = nullptr;  // the window's bytes: in the text, or `copy` near its end
  std::array<char, WindowClassifier::kReadBytes + 8> copy{};  // a word may be read at each place
  std::array<WindowClassifier::Masks, kBatch> batch;          // of the windows from batchStart on
  std::size_t batchStart = 0;
  std::size_t batchEnd = 0;
  std::uint64_t inside = 0;  // the places that lie in the text
  std::uint64_t ident = 0;   // identifier bytes (inside only)
  std::uint64_t lead = 0;    // lead bytes, in Shift-JIS
  std::uint64_t starts = 0;  // where a start marker may begin, and lead bytes
  std::uint64_t anyEnd = 0;  // where any pair's region may end (for the walk by events)
  // Where the region of each pair whose bit is set in `endsKnown` may end in the window, once
  // a region step has asked for it: a window may hold several regions of one kind.
  std::uint32_t endsKnown = 0;
  std::array<std::uint64_t, kMaxCommentPairs + 1> ends{};
};
// What a pass carries from one window to the next.
struct RunConverter::Scan {
  char* text = nullptr;
  std::size_t size = 0;
  std::size_t readable = 0;
  int state = 0;
  std::size_t pos = 0;           // everything before it is done
  std::size_t skipTo = 0;        // in a region: no window before this place can end it
  std::uint64_t trailCarry = 0;  // in Shift-JIS: 1 when the window's first byte is a trail byte
  Trace* trace = nullptr;
  KindFacts facts;
  std::size_t textEnd = 0;  // where the text ends, which a directive may reach up to
};
// The tokens of code text are only found as the scan goes, and tested against the filter a few
// hundred at once, and those that pass looked up: whether a token passes is then no branch. A
// token that reaches its window's end is given that end until the next window, where its run goes
// on, sets it.
struct RunConverter::Tokens {
  static constexpr std::size_t kCapacity = 448;
  // A window holds at most 32 tokens, and widePlaces_ writes them in groups of 8.
  static constexpr std::size_t kRoom = 40;
  std::array<std::size_t, kCapacity + kRoom> starts;
  std::array<std::size_t, kCapacity + kRoom> ends;
  // Of each token that passes the filter, its first word, start and length.
  std::array<std::uint64_t, kCapacity + kRoom> words;
  std::array<std::size_t, kCapacity + kRoom> passingStarts;
  std::array<std::uint32_t, kCapacity + kRoom> passingLengths;
  // Of the keys that lookUpWide finds, the places and the words to store; the numbers of the
  // others that pass.
  std::array<std::size_t, kCapacity + kRoom> places;
  std::array<std::uint64_t, kCapacity + kRoom> answers;
  std::array<std::uint32_t, kCapacity + kRoom> others;
  std::size_t count = 0;
};
// Of a window's runs of identifier bytes: bit 0 when the run there goes on from the window
// before, and the last byte of each run.
struct RunConverter::Runs {
  std::uint64_t goesOn = 0;
  std::uint64_t ends = 0;
};

RunConverter::RunConverter(const CommentTable& comments, const SpellingIndex& index,
                           const ConversionPlan& plan)
    : index_(index),
      mode_(plan.mode),
      pairCount_(pairCountOf(comments)),
      unixLines_(plan.textMode == TextMode::Unix),
      eventWalk_(plan.path == ConversionPath::BlocksByEvents),
      classifier_(blockPatterns(comments, plan.textMode), plan.mode == ScanMode::ShiftJis,
                  plan.code, eventWalk_ ? static_cast<std::size_t>(pairCountOf(comments)) + 1 : 0) {
  const ScanMode mode = plan.mode;
  if (plan.code == VectorCode::Avx512) {
    widePlaces_ = widePlacesOfBits();
    wideLookup_ = index.probe().wide();
  }
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    cutAfter_[byte] = !isIdentByte(byte) && !(mode == ScanMode::ShiftJis && isLeadByte(byte)) &&
                      byte != '\r' && byte != '\n' && byte != kCtrlZByte;
  }
  for (int i = 1; i <= pairCount_; ++i) {
    Pair& pair = pairs_[static_cast<std::size_t>(i)];
    pair.start = comments.pairs[i].start;
    pair.end = comments.pairs[i].end;
    if (plan.checksKinds && comments.pairs[i].kind == PairKind::Word) {
      // Found by its words (convertWithWords), never by the walk.
      pair.word = true;
      wordPair_ = i;
      for (const char byte : comments.pairs[i].barredBefore.view())
        barredBefore_[static_cast<unsigned char>(byte)] = true;
      startMarkers_[static_cast<std::size_t>(i)].length = kNone;
      continue;
    }
    for (const std::string_view marker : {pair.start.view(), pair.end.view()})
      for (const char byte : marker) cutAfter_[static_cast<unsigned char>(byte)] = false;
    std::int8_t& first = firstPair_[static_cast<unsigned char>(pair.start.view()[0])];
    first = first == 0 ? static_cast<std::int8_t>(i) : kSeveralPairs;
    pair.startHasIdent =
        std::ranges::any_of(pair.start.view(), [](char byte) { return isIdentByte(byte); });
    auto markerOf = [](std::string_view bytes) {
      Marker marker;
      marker.length = bytes.size();
      if (bytes.size() <= 8) {
        std::memcpy(&marker.word, bytes.data(), bytes.size());
        marker.mask = kOwnBytes[bytes.size()];
      }
      return marker;
    };
    startMarkers_[static_cast<std::size_t>(i)] = markerOf(pair.start.view());
    Marker& endMarker = endMarkers_[static_cast<std::size_t>(i)];
    endMarker = markerOf(pair.end.view());
    endMarker.lineEnd = pair.end.view().empty();
  }
  startMarkers_[0].length = kNone;  // never fits
  lineEnd_['\r'] = true;
  lineEnd_['\n'] = unixLines_;
  checksKinds_ = plan.checksKinds;
  if (!checksKinds_) return;
  // A piece is always whole lines, so that a directive, and the line that the lines' way takes
  // up again where the check finds a place, are never cut.
  cutAfter_.fill(false);
  for (int i = 1; i <= pairCount_; ++i) {
    const auto k = static_cast<std::size_t>(i);
    kinds_[k] = comments.pairs[i].kind;
    if (kinds_[k] == PairKind::Nesting)
      divergeOn_[k][static_cast<unsigned char>(pairs_[k].start.view()[0])] = true;
    if (kinds_[k] == PairKind::LineBounded) divergeOn_[k] = lineEnd_;
  }
  directiveCount_ = std::min(comments.directiveCount, kMaxDirectives);
  for (int d = 0; d < directiveCount_; ++d) {
    const ModeDirective& directive = comments.directives[static_cast<std::size_t>(d)];
    directives_[static_cast<std::size_t>(d)] = directive;
    if (directive.pair < 1 || directive.pair > pairCount_) continue;
    const auto k = static_cast<std::size_t>(directive.pair);
    hasDirective_[k] = true;
    const std::string_view text = directive.text.view();
    const std::size_t after = pairs_[k].start.size();
    if (text.size() <= after)
      directiveNext_[k].fill(true);
    else
      directiveNext_[k][static_cast<unsigned char>(upperCaseByte(text[after]))] = true;
  }
}

void RunConverter::noteDirective(Scan& scan, std::size_t at, int pair) const {
  noteDirective(scan.text, scan.textEnd, at, pair, scan.facts);
}

void RunConverter::noteDirective(const char* text, std::size_t textEnd, std::size_t at, int pair,
                                 KindFacts& facts) const {
  const std::size_t after = at + pairs_[static_cast<std::size_t>(pair)].start.size();
  if (after < textEnd && !directiveNext_[static_cast<std::size_t>(pair)]
                                        [static_cast<unsigned char>(upperCaseByte(text[after]))])
    return;
  for (int d = 0; d < directiveCount_; ++d) {
    const ModeDirective& directive = directives_[static_cast<std::size_t>(d)];
    const std::string_view marker = directive.text.view();
    if (directive.pair != pair || textEnd - at < marker.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < marker.size() && same; ++i)
      same = upperCaseByte(text[at + i]) == upperCaseByte(marker[i]);
    if (same) {
      facts.directive = d;
      facts.directiveAt = at;
      return;
    }
  }
}

int RunConverter::convert(std::span<char> text, std::size_t readable, int state,
                          KindFacts* facts) const {
  if (wordPair_ != 0) return convertWithWords(text.data(), text.size(), readable, state, facts);
  return run(text.data(), text.size(), readable, state, nullptr, facts);
}

// The first place at or after `from` where `word` stands as a whole identifier token, letters in
// either case, or npos. Thirty-two places at a time are sifted by the word's first and last
// bytes with the bit of small letters set, which keeps every place where it may stand.
std::size_t RunConverter::findWord(const char* text, std::size_t size, std::size_t from,
                                   std::string_view word) {
  using Bytes = unsigned char __attribute__((vector_size(16)));
  const auto fold = [](char byte) { return static_cast<unsigned char>(byte | 0x20); };
  const std::size_t last = word.size() - 1;
  const unsigned char first = fold(word[0]);
  const unsigned char lastByte = fold(word[last]);
  auto standsAt = [&](std::size_t at) {
    if (size - at < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
      if (upperCaseByte(text[at + i]) != upperCaseByte(word[i])) return false;
    return (at == 0 || !isIdentByte(text[at - 1])) &&
           (at + word.size() == size || !isIdentByte(text[at + word.size()]));
  };
  auto sift = [&](std::size_t at) {
    Bytes here, there;
    std::memcpy(&here, text + at, 16);
    std::memcpy(&there, text + at + last, 16);
    return static_cast<Bytes>(((here | 0x20) == first) & ((there | 0x20) == lastByte));
  };
  std::size_t at = from;
  for (; at + last + 32 <= size; at += 32) {
    const Bytes low = sift(at), high = sift(at + 16);
    std::uint64_t halves[2];
    const Bytes any = low | high;
    std::memcpy(halves, &any, 16);
    if ((halves[0] | halves[1]) == 0) continue;
    for (std::size_t i = 0; i < 16; ++i)
      if (low[i] != 0 && standsAt(at + i)) return at + i;
    for (std::size_t i = 0; i < 16; ++i)
      if (high[i] != 0 && standsAt(at + 16 + i)) return at + 16 + i;
  }
  for (; at < size; ++at)
    if (fold(text[at]) == first && standsAt(at)) return at;
  return std::string_view::npos;
}

int RunConverter::convertWithWords(char* text, std::size_t size, std::size_t readable, int state,
                                   KindFacts* facts, std::size_t firstStart, Trace* trace,
                                   std::size_t from, const KindFacts* before) const {
  const std::string_view start = pairs_[static_cast<std::size_t>(wordPair_)].start.view();
  KindFacts all = before != nullptr ? *before : KindFacts{};
  std::size_t pos = from;
  for (bool first = true;; first = false) {
    if (state == wordPair_ || state >= kInWordRegion) {
      // The region's text stays; its end word is code text.
      const std::size_t at = wordRegionEnd(text, size, readable, pos, state, all);
      if (at == std::string_view::npos) break;
      pos = at;
      state = 0;
    }
    // Up to and with the next start word: code text opens the region after it.
    const std::size_t at =
        first && firstStart != kNone ? firstStart : findWord(text, size, pos, start);
    const std::size_t to = at == std::string_view::npos ? size : at + start.size();
    KindFacts part;
    state = run(text + pos, to - pos, readable - pos, state, first ? trace : nullptr, &part,
                size - pos);
    all.diverged |= part.diverged;
    if (part.directive >= 0) {
      all.directive = part.directive;
      all.directiveAt = pos + part.directiveAt;
    }
    pos = to;
    if (at == std::string_view::npos) break;
    all.words = true;
    if (state == 0) state = wordPair_;
  }
  if (facts != nullptr) *facts = all;
  return state;
}

std::size_t RunConverter::wordRegionEnd(const char* text, std::size_t size, std::size_t readable,
                                        std::size_t pos, int& state, KindFacts& facts) const {
  const std::string_view endWord = pairs_[static_cast<std::size_t>(wordPair_)].end.view();
  int inner = state >= kInWordRegion ? state - kInWordRegion : 0;
  std::size_t end = 0;  // the next end word that counts, once sought from before pos
  bool sought = false;
  for (;;) {
    if (inner != 0) {
      const std::size_t through = innerRegionEnd(text, size, pos, inner, facts);
      if (through == std::string_view::npos) {
        state = kInWordRegion + inner;
        return std::string_view::npos;
      }
      pos = through;
      inner = 0;
    }
    if (!sought || (end != std::string_view::npos && end < pos)) {
      sought = true;
      end = findWord(text, size, pos, endWord);
      while (end != std::string_view::npos && end > 0 &&
             barredBefore_[static_cast<unsigned char>(text[end - 1])])
        end = findWord(text, size, end + 1, endWord);
    }
    // The first opening of another pair before it.
    const std::size_t limit = end == std::string_view::npos ? size : end;
    std::size_t at = pos;
    int pair = 0;
    for (; at < limit && pair == 0; ++at) {
      const int first = firstPair_[static_cast<unsigned char>(text[at])];
      if (first != 0) pair = pairAt(text, size, readable, at, first);
    }
    if (pair == 0) {
      if (end == std::string_view::npos) state = wordPair_;
      return end;
    }
    --at;
    if (hasDirective_[static_cast<std::size_t>(pair)]) noteDirective(text, size, at, pair, facts);
    inner = pair;
    pos = at + pairs_[static_cast<std::size_t>(pair)].start.size();
  }
}

std::size_t RunConverter::innerRegionEnd(const char* text, std::size_t size, std::size_t from,
                                         int pair, KindFacts& facts) const {
  const Pair& marks = pairs_[static_cast<std::size_t>(pair)];
  const std::string_view rest(text + from, size - from);
  const std::size_t lineEnd = unixLines_ ? findEither(rest, 0, '\r', '\n') : rest.find('\r');
  const std::string_view endMarker = marks.end.view();
  if (endMarker.empty()) return lineEnd == std::string_view::npos ? lineEnd : from + lineEnd;
  const std::size_t q = rest.find(endMarker);
  const PairKind kind = kinds_[static_cast<std::size_t>(pair)];
  if (kind == PairKind::LineBounded && lineEnd != std::string_view::npos && lineEnd < q)
    return from + lineEnd;
  // A nesting region that holds a byte that begins its start marker may close elsewhere.
  if (kind == PairKind::Nesting &&
      rest.substr(0, q).find(marks.start.view()[0]) != std::string_view::npos)
    facts.diverged = true;
  return q == std::string_view::npos ? q : from + q + endMarker.size();
}

int RunConverter::convertAssumingCode(std::span<char> text, std::size_t readable,
                                      std::vector<std::size_t>& entries, std::size_t limit,
                                      KindFacts* facts) const {
  entries.clear();
  if (wordPair_ != 0) {
    const std::size_t at = findWord(text.data(), text.size(), 0,
                                    pairs_[static_cast<std::size_t>(wordPair_)].start.view());
    if (at != std::string_view::npos) {
      // The entries up to and with the first start word, where the repair may meet this pass.
      Trace trace;
      trace.record = &entries;
      trace.limit = limit;
      return convertWithWords(text.data(), text.size(), readable, 0, facts, at, &trace);
    }
  }
  Trace trace;
  trace.record = &entries;
  trace.limit = limit;
  return run(text.data(), text.size(), readable, 0, &trace, facts);
}

int RunConverter::repairFromState(std::span<char> converted, std::span<char> original,
                                  std::size_t readable, int state,
                                  const std::vector<std::size_t>& entries, int assumedEnd,
                                  KindFacts* facts, std::size_t* redone) const {
  std::size_t unused = 0;
  if (redone == nullptr) redone = &unused;
  *redone = 0;
  if (state == 0) return assumedEnd;
  *redone = original.size();
  const bool inWords = state == wordPair_ || state >= kInWordRegion;
  const std::string_view startWord = pairs_[static_cast<std::size_t>(wordPair_)].start.view();
  // With a start word in the piece, the text up to and with the first is repaired as a text
  // without words is: a word region's place depends on the state before it, but where both
  // passes meet before that word they go alike to the end. Else the text after it is converted
  // again, and so is all of it from a state inside a word region.
  const std::size_t wordsFrom = wordPair_ != 0 && facts != nullptr && facts->words && !inWords
                                    ? findWord(original.data(), original.size(), 0, startWord)
                                    : kNone;
  if (wordPair_ != 0 && ((facts != nullptr && facts->words) || inWords) &&
      (inWords || wordsFrom == std::string_view::npos)) {
    const int end = convertWithWords(original.data(), original.size(), readable, state, facts);
    std::copy_n(original.begin(), original.size(), converted.begin());
    return end;
  }
  const std::size_t upTo = wordsFrom == kNone ? original.size() : wordsFrom + startWord.size();
  Trace trace;
  trace.entries = &entries;
  KindFacts repaired;
  const int end = run(original.data(), upTo, readable, state, &trace, &repaired, original.size());
  const bool met = trace.stoppedAt != kNone;
  if (!met && wordsFrom != kNone) {
    repaired.words = true;
    const int last =
        convertWithWords(original.data(), original.size(), readable, end == 0 ? wordPair_ : end,
                         facts, kNone, nullptr, upTo, &repaired);
    std::copy_n(original.begin(), original.size(), converted.begin());
    return last;
  }
  if (facts != nullptr) {
    // From the meeting place on both passes went alike; before it only the repair counts.
    facts->diverged |= repaired.diverged;
    if (!met || facts->directive < 0 || facts->directiveAt < trace.stoppedAt) {
      facts->directive = repaired.directive;
      facts->directiveAt = repaired.directiveAt;
    }
  }
  if (met) *redone = trace.stoppedAt;
  std::copy_n(original.begin(), *redone, converted.begin());
  return met ? assumedEnd : end;
}

std::size_t RunConverter::regionCandidate(const char* text, std::size_t size, std::size_t from,
                                          int state) const {
  if (from >= size) return size;
  const std::string_view rest(text + from, size - from);
  const std::string_view endMarker = pairs_[static_cast<std::size_t>(state)].end.view();
  std::size_t q = std::string_view::npos;
  const PairKind kind = kinds_[static_cast<std::size_t>(state)];
  if (!endMarker.empty() && kind == PairKind::Nesting) {  // the start marker's byte is checked
    q = findEither(rest, 0, endMarker[0], pairs_[static_cast<std::size_t>(state)].start.view()[0]);
  } else if (!endMarker.empty()) {
    q = rest.find(endMarker[0]);
    if (kind == PairKind::LineBounded) {  // and so are the line ends before it
      const std::string_view before = rest.substr(0, q);
      const std::size_t lineEnd =
          unixLines_ ? findEither(before, 0, '\r', '\n') : before.find('\r');
      if (lineEnd != std::string_view::npos) q = lineEnd;
    }
  } else if (unixLines_) {
    q = findEither(rest, 0, '\r', '\n');
  } else {
    q = rest.find('\r');
  }
  return q == std::string_view::npos ? size : from + q;
}

inline void RunConverter::respellToken(const SpellingIndex::Probe& probe, char* text,
                                       std::size_t readable, std::size_t from, std::size_t to) {
  const std::size_t length = to - from;
  // In real code most keys stand as the dictionary spells them already: such a token is left
  // alone, which spares the copy its branches on the length.
  const char* spelling = probe.findRespelling(text + from, length, readable - from);
  if (spelling != nullptr) copyShort(text + from, spelling, length);
}

// The window classifier: the events of the window from `window` on. Near the end of what may be
// read it classifies a copy of the rest.
[[gnu::always_inline]] inline void RunConverter::classify(const Scan& scan, std::size_t window,
                                                          Events& events) const {
  events.bytes = scan.text + window;
  const WindowClassifier::Masks* masks = nullptr;
  if (window >= events.batchStart && window < events.batchEnd) {
    masks = &events.batch[(window - events.batchStart) / kWindow];
  } else if (const std::size_t fit =
                 scan.readable - window >= kWindow + 8 ? (scan.readable - window - 8) / kWindow : 0;
             fit > 0) {
    // The windows from here on, as many as are in the text and may be read.
    const std::size_t count = std::min({kBatch, fit, (scan.size - window + kWindow - 1) / kWindow});
    classifier_.classify(events.bytes, count, events.batch.data());
    events.batchStart = window;
    events.batchEnd = window + count * kWindow;
    masks = &events.batch[0];
  } else {  // near the end of what may be read: a copy of the rest
    std::fill(events.copy.begin(), events.copy.end(), '\0');
    std::copy_n(events.bytes, std::min(scan.size - window, events.copy.size()),
                events.copy.begin());
    events.bytes = events.copy.data();
    classifier_.classify(events.bytes, 1, events.batch.data());
    events.batchStart = events.batchEnd = 0;
    masks = &events.batch[0];
  }
  const std::size_t left = scan.size - window;
  events.inside = left < kWindow ? (std::uint64_t{1} << left) - 1 : kAll;
  events.ident = masks->ident & events.inside;
  events.lead = masks->lead;
  events.starts = (masks->found | masks->lead) & events.inside;
  events.endsKnown = 0;
  // The nesting pairs' start markers, checked in any region, are among the start markers.
  events.anyEnd = (masks->also | (checksKinds_ ? masks->found : 0)) & events.inside;
}

// The last token found reached the window before's end: its run goes on in this window, whose
// identifier bytes are `ident`, and ends where it does (at once, when this window begins with
// another byte, as after a token that ends right before a marker). Gives bit 0 in `goesOn` when
// it goes on (no token begins there), and the last byte of each run in `ends` (bit 63 for one
// that reaches the window's end), but not of the run that goes on from the window before.
inline RunConverter::Runs RunConverter::runsOf(Tokens& found, std::size_t window,
                                               std::uint64_t ident) {
  const std::size_t count = found.count;
  const std::size_t last = count - (count != 0 ? 1 : 0);
  const bool reaches = (count != 0) & (found.ends[last] == window);
  found.ends[last] += lowestZero(ident) & (0 - std::size_t{reaches});
  Runs runs;
  runs.goesOn = std::uint64_t{reaches} & ident;
  runs.ends = ident & ~(ident >> 1);
  runs.ends &= ~(runs.ends & (0 - runs.ends) & (0 - runs.goesOn));
  return runs;
}

// Without a loop where the processor can, whose end would mostly be mispredicted: a window
// holds anything from none to a dozen tokens.
[[gnu::always_inline]] inline std::size_t RunConverter::listTokens(Tokens& found, std::size_t count,
                                                                   std::size_t window,
                                                                   std::uint64_t starts,
                                                                   std::uint64_t ends) const {
  std::size_t* const startsOut = found.starts.data() + count;
  std::size_t* const endsOut = found.ends.data() + count;
  return count + (widePlaces_ != nullptr ? widePlaces_(starts, ends, window, startsOut, endsOut)
                                         : placesOfBits(starts, ends, window, startsOut, endsOut));
}

// The code step: finds the tokens of code text from the scan's place on, up to the window's end
// (a token that goes on past it is finished in the next window) or to the first start marker,
// which is code text itself and opens its pair's region. The tokens before the next place where
// a marker may begin (or a lead byte stands) are walked by their bits alone.
[[gnu::always_inline]] inline RunConverter::Step RunConverter::codeStep(
    Scan& scan, const Events& events, std::size_t window, const SpellingIndex::Probe& probe,
    Tokens& found) const {
  const std::uint64_t ident = events.ident;
  std::size_t count = found.count;
  const Runs runs = runsOf(found, window, ident);
  const std::uint64_t goesOn = runs.goesOn, runEnds = runs.ends;
  const std::uint64_t runStarts = ident & ~((ident << 1) | goesOn);
  const bool dbcs = mode_ == ScanMode::ShiftJis;
  for (;;) {
    const std::size_t low = scan.pos > window ? scan.pos - window : 0;
    if (low >= kWindow) break;
    const std::uint64_t ahead = kAll << low;
    const std::uint64_t starts = events.starts & ahead;
    // A token begins where a run does, or at the place the scan has reached (after a marker
    // or a double-byte character), before the first start.
    std::uint64_t tokens = (runStarts | (ident & (std::uint64_t{1} << low) & ~goesOn)) & ahead &
                           ((starts & (0 - starts)) - 1);
    // Each of those tokens is a run from its start on, so the ends of the runs from here on
    // are theirs in the same order: one past the last byte, or the window's end (set in the
    // next window).
    count = listTokens(found, count, window, tokens, runEnds & ahead);
    if (starts == 0) break;
    const std::size_t at = window + static_cast<std::size_t>(std::countr_zero(starts));
    const auto byte = static_cast<unsigned char>(scan.text[at]);
    if (const int first = firstPair_[byte]; first != 0) {
      if (const int pair = pairAt(scan.text, scan.size, scan.readable, at, first); pair != 0) {
        found.count = count;
        if (!enterRegion(scan, at, pair, probe)) return Step::Stopped;
        return Step::StateChanged;
      }
    }
    scan.pos = at + (dbcs && isLeadByte(byte) ? 2 : 1);
  }
  found.count = count;
  return Step::WindowDone;
}

// Each event is where a start marker may begin, in code text, or where the region's end may,
// in a region: the marker of the pair that its byte begins, or the end of the region's own pair,
// is compared as one word, and the state and the place change by what is found. Where code text
// lies is kept as a mask, and so are the places where code text begins after a region (a token
// begins there, though the end marker may end in an identifier byte); the window's tokens are
// the runs of identifier bytes that begin in code text.
[[gnu::always_inline]] inline void RunConverter::eventStep(Scan& scan, const Events& events,
                                                           std::size_t window,
                                                           Tokens& found) const {
  std::uint64_t ident = events.ident;
  std::uint64_t starts = events.starts;
  // In Shift-JIS a trail byte is no identifier byte, and no marker begins there; a lead byte is
  // neither, and no event.
  std::uint64_t trails = 0;
  if (mode_ == ScanMode::ShiftJis) {
    trails = WindowClassifier::trailBytes(events.lead, scan.trailCarry);
    scan.trailCarry = (events.lead & ~trails) >> 63;
    ident &= ~trails;
    starts &= ~(events.lead | trails);
  }
  std::size_t count = found.count;
  const Runs runs = runsOf(found, window, ident);
  const std::uint64_t goesOn = runs.goesOn, runEnds = runs.ends;

  int state = scan.state;
  std::size_t low = scan.pos > window ? scan.pos - window : 0;
  // A region that goes on from the window before is ended only by its own end marker, which may
  // lie far on (in a comment of many lines, whose line ends are events of the other pairs): where
  // the window holds none, the region is passed over at the speed of memchr.
  const int openState = state;
  std::uint64_t openEnds = 0;
  if (state != 0) {
    openEnds = classifier_.find(events.bytes, static_cast<std::size_t>(state)) & events.inside;
    if (openEnds == 0) {
      // In Shift-JIS too: the window skipped to learns whether its first byte is a trail byte
      // from the run of lead bytes before it.
      if (low == 0) scan.skipTo = regionCandidate(scan.text, scan.size, window + kWindow, state);
      found.count = count;
      return;
    }
  }
  std::uint64_t code = 0;
  // A token may begin at the place the scan has reached, after a marker.
  std::uint64_t begins = state == 0 && low < kWindow ? std::uint64_t{1} << low : 0;
  Trace* const trace = scan.trace;
  const std::size_t size = scan.size;
  while (low < kWindow) {
    const std::uint64_t ahead = kAll << low;
    const std::uint64_t here = (state == 0           ? starts
                                : state == openState ? openEnds
                                                     : events.anyEnd) &
                               ahead;
    code |= ahead & ((here & (0 - here)) - 1) & (0 - std::uint64_t{state == 0});
    if (here == 0) break;
    const std::size_t at = lowestOne(here);
    const auto byte = static_cast<unsigned char>(events.bytes[at]);
    const std::size_t pair =
        state == 0 ? static_cast<std::size_t>(firstPair_[byte]) : static_cast<std::size_t>(state);
    const Marker& marker = (state == 0 ? startMarkers_ : endMarkers_)[pair];
    const std::uint64_t word = loadWord(events.bytes + at);
    const bool matched =
        (((word ^ marker.word) & marker.mask) == 0) & (marker.length <= size - (window + at)) &
        (!marker.lineEnd | lineEnd_[byte]) & (marker.lineEnd | ((trails >> at & 1) == 0));
    if (trace != nullptr && state == 0 && matched && trace->record->size() < trace->limit)
      trace->record->push_back(window + at);
    scan.facts.diverged |= !matched & divergeOn_[static_cast<std::size_t>(state)][byte];
    if (matched & (state == 0) & hasDirective_[pair])
      noteDirective(scan, window + at, static_cast<int>(pair));
    const bool toCode = matched & (state != 0);
    state = matched ? static_cast<int>(pair) - state : state;
    low = at + (matched ? marker.length : 1);
    begins |= static_cast<std::uint64_t>(toCode && low < kWindow) << (low & (kWindow - 1));
  }
  scan.state = state;
  scan.pos = window + low;
  std::uint64_t tokens = (ident & ~(ident << 1) & ~goesOn) | (begins & ident & ~goesOn);
  tokens &= code;
  count = listTokens(found, count, window, tokens, runEnds & code);
  found.count = count;
}

// The region of `pair` begins with its start marker at `at`: the trace records the place, or
// stops there (false) where the pass that assumed code text began this region too. The marker
// itself is code text, with a token boundary before it.
[[gnu::always_inline]] inline bool RunConverter::enterRegion(
    Scan& scan, std::size_t at, int pair, const SpellingIndex::Probe& probe) const {
  if (Trace* trace = scan.trace; trace != nullptr) {
    if (trace->record != nullptr) {
      if (trace->record->size() < trace->limit) trace->record->push_back(at);
    } else {
      const std::vector<std::size_t>& entries = *trace->entries;
      while (trace->next < entries.size() && entries[trace->next] < at) ++trace->next;
      if (trace->next < entries.size() && entries[trace->next] == at) {
        trace->stoppedAt = at;
        return false;
      }
    }
  }
  if (hasDirective_[static_cast<std::size_t>(pair)]) noteDirective(scan, at, pair);
  scan.pos = at + pairs_[static_cast<std::size_t>(pair)].start.size();
  if (pairs_[static_cast<std::size_t>(pair)].startHasIdent)
    respell(probe, scan.text, scan.readable, at, scan.pos);
  scan.state = pair;
  return true;
}

void RunConverter::lookUpTokens(Tokens& found, std::size_t count, SpellingIndex::Probe probe,
                                bool wide, char* text, std::size_t size, std::size_t readable) {
  // The last tokens may have less than a word after their starts before what may be read ends
  // (only at the end of a text without room after it): they are looked up as they are.
  std::size_t roomy = count;
  while (roomy > 0 && readable - found.starts[roomy - 1] < 8) --roomy;
  for (std::size_t i = roomy; i < count; ++i) {
    const std::size_t from = found.starts[i], length = found.ends[i] - from;
    if (const char* spelling = probe.findRespelling(text + from, length, readable - from))
      copyShort(text + from, spelling, length);
  }
  // The first words are read before any token is respelled: a word stored over a short token
  // below would otherwise be read back in part by the next token's load, which waits for it.
  std::size_t passed = 0;
  for (std::size_t i = 0; i < roomy; ++i) {
    const std::size_t from = found.starts[i], length = found.ends[i] - from;
    const std::uint64_t word = loadWord(text + from);
    const std::size_t passes = probe.passesFilter(word, length);
    found.words[passed] = word;
    found.passingStarts[passed] = from;
    found.passingLengths[passed] = static_cast<std::uint32_t>(length);
    passed += passes;
  }
  // A key that passes is stored as its spelling whether or not it differs, and one of up to 8
  // bytes with the bytes after it in one word (they are written as they stood when the word was
  // read, as they stand still; those after the text are another's, so a token near its end is
  // copied alone): which tokens differ and how long they are is then no branch.
  if (wide) {
    // The keys found at once are stored so, in their order; the others that pass are looked
    // up one by one after them, and copied in their own bytes alone, which the words stored
    // before leave as they stood.
    const SpellingIndex::Probe::WideAnswers answers = probe.lookUpWide(
        size, found.passingStarts.data(), found.passingLengths.data(), found.words.data(), passed,
        found.places.data(), found.answers.data(), found.others.data());
    for (std::size_t k = 0; k < answers.stored; ++k)
      std::memcpy(text + found.places[k], &found.answers[k], sizeof(std::uint64_t));
    for (std::size_t k = 0; k < answers.others; ++k) {
      const std::size_t j = found.others[k];
      const std::size_t from = found.passingStarts[j], length = found.passingLengths[j];
      if (const char* spelling = probe.findPassed(text + from, found.words[j], length))
        copyShort(text + from, spelling, length);
    }
  } else {
    for (std::size_t j = 0; j < passed; ++j) {
      const std::size_t from = found.passingStarts[j], length = found.passingLengths[j];
      const char* spelling = probe.findPassed(text + from, found.words[j], length);
      if (spelling == nullptr) continue;
      if (length <= 8 && size - from >= 8) {
        const std::uint64_t own = kOwnBytes[length];
        const std::uint64_t word = (loadWord(spelling) & own) | (found.words[j] & ~own);
        std::memcpy(text + from, &word, sizeof word);
      } else {
        copyShort(text + from, spelling, length);
      }
    }
  }
  for (std::size_t i = count; i < found.count; ++i) {
    found.starts[i - count] = found.starts[i];
    found.ends[i - count] = found.ends[i];
  }
  found.count -= count;
}

// The region step: passes over the region of the scan's state up to its end marker (or its
// line's end, for an empty end marker), after which the text is code again, or to the window's
// end. When nothing in a whole window can end the region, it notes how far on the next candidate
// lies, found at the speed of memchr (in Shift-JIS only for a line end, since the walk by
// characters must see lead bytes).
[[gnu::always_inline]] inline RunConverter::Step RunConverter::regionStep(
    Scan& scan, Events& events, std::size_t window) const {
  const bool dbcs = mode_ == ScanMode::ShiftJis;
  const auto state = static_cast<std::size_t>(scan.state);
  const std::string_view endMarker = pairs_[state].end.view();
  // Where the region may end: the end marker's first bytes and lead bytes, or the line ends.
  if ((events.endsKnown >> state & 1) == 0) {
    std::uint64_t found = classifier_.find(events.bytes, state) & events.inside;
    if (!endMarker.empty()) found |= events.lead & events.inside;
    events.ends[state] = found;
    events.endsKnown |= std::uint32_t{1} << state;
  }
  const std::uint64_t ends = events.ends[state];
  for (;;) {
    const std::size_t low = scan.pos > window ? scan.pos - window : 0;
    if (low >= kWindow) return Step::WindowDone;
    const std::uint64_t ahead = ends & (kAll << low);
    if (ahead == 0) {
      // A region that began in this window mostly ends in the next one; one that has gone on
      // over a whole window may go on far, and the search for its end is worth its call.
      if (low == 0 && (!dbcs || endMarker.empty()))
        scan.skipTo = regionCandidate(scan.text, scan.size, window + kWindow, scan.state);
      return Step::WindowDone;
    }
    const std::size_t at = window + static_cast<std::size_t>(std::countr_zero(ahead));
    const auto byte = static_cast<unsigned char>(scan.text[at]);
    if (endMarker.empty()) {  // a line end closes the region; it is code text
      scan.state = 0;
      scan.pos = at;
      return Step::StateChanged;
    }
    if (endMarker.size() <= scan.size - at && byte == static_cast<unsigned char>(endMarker[0]) &&
        std::equal(endMarker.begin() + 1, endMarker.end(), scan.text + at + 1)) {
      scan.state = 0;
      scan.pos = at + endMarker.size();
      return Step::StateChanged;
    }
    scan.facts.diverged |= divergeOn_[state][byte];
    scan.pos = at + (dbcs && isLeadByte(byte) ? 2 : 1);
  }
}

// One pass over the run, a window of 64 bytes at a time: the classifier gives each window's
// places of interest as bit masks, and the code step and the region step take them in order,
// each until the text turns into the other kind or the window ends. In code text those places
// are where a token begins (an identifier byte after another byte, or at the place the scan has
// reached), the start markers' first bytes and, in Shift-JIS, lead bytes; in a region, the end
// marker's first byte and lead bytes, or the line ends when its end marker is empty. A lead byte
// hides the byte after it, so in Shift-JIS the scan walks by characters as the line's own walk
// does. A line end is no identifier byte and in no marker, so tokens and markers never reach over
// one; a lead byte at a line's end takes the line end's first byte as its trail byte here, which
// changes nothing: that byte is passed over either way, and the next one is where the next
// line's walk begins or the LF of a CR LF, passed over too. What is read at a place has not been
// written yet (tokens are respelled behind the scan), so the masks of a window classified before
// its tokens are respelled hold. Where the table allows it, the steps of a window are taken in
// one walk by its events instead (eventStep), but for the pass that stops at recorded places.
int RunConverter::run(char* text, std::size_t size, std::size_t readable, int state, Trace* trace,
                      KindFacts* facts, std::size_t textEnd) const {
  Scan scan;
  scan.text = text;
  scan.size = size;
  scan.textEnd = std::max(size, textEnd);
  scan.readable = readable;
  scan.state = state;
  scan.trace = trace;
  Events events;
  const SpellingIndex::Probe probe = index_.probe();
  Tokens found;
  found.ends[0] = kNone;  // read (and not used) while no token is found
  for (std::size_t i = 0; i < size; i += kWindow) {
    if (scan.pos >= i + kWindow) continue;  // passed over by a marker or a character
    classify(scan, i, events);
    scan.skipTo = 0;
    if (eventWalk_ && (trace == nullptr || trace->record != nullptr)) {
      eventStep(scan, events, i, found);
    } else {
      for (Step step = Step::StateChanged; step == Step::StateChanged;) {
        step =
            scan.state == 0 ? codeStep(scan, events, i, probe, found) : regionStep(scan, events, i);
        if (step == Step::Stopped) {
          lookUpTokens(found, found.count, probe, wideLookup_, text, size, readable);
          if (facts != nullptr) *facts = scan.facts;
          return 0;
        }
      }
    }
    // All but the last token, whose run may go on in the next window.
    if (found.count >= Tokens::kCapacity)
      lookUpTokens(found, found.count - 1, probe, wideLookup_, text, size, readable);
    // The next window holds the place skipped to; windows stay on the grid of 64 bytes, as
    // they were classified.
    if (scan.skipTo >= i + 2 * kWindow) {
      i = scan.skipTo / kWindow * kWindow - kWindow;
      // A run of lead bytes begins after any other byte with a lead byte, and alternates: an
      // odd one ends in a lead byte, whose trail byte begins the window. The runs before the
      // windows skipped to lie apart (each after the byte a region's end was sought by), so
      // counting them is linear in all.
      if (eventWalk_ && mode_ == ScanMode::ShiftJis) {
        std::size_t k = i + kWindow;
        while (k > 0 && isLeadByte(text[k - 1])) --k;
        scan.trailCarry = (i + kWindow - k) & 1;
      }
    }
  }
  lookUpTokens(found, found.count, probe, wideLookup_, text, size, readable);
  if (facts != nullptr) *facts = scan.facts;
  return scan.state;
}

// The pair whose start marker begins at `at`, or 0; only one can. `first` is firstPair_ of the
// byte there: when one pair alone begins with it, only that pair's marker is compared, as one
// word when it is short, without branches on which pair it is.
inline int RunConverter::pairAt(const char* text, std::size_t size, std::size_t readable,
                                std::size_t at, int first) const {
  if (first > 0) {
    const Marker& marker = startMarkers_[static_cast<std::size_t>(first)];
    if (marker.mask != 0 && readable - at >= 8) {
      const bool same = ((loadWord(text + at) ^ marker.word) & marker.mask) == 0;
      const bool fits = marker.length <= size - at;
      return (same & fits) ? first : 0;
    }
  }
  for (int i = 1; i <= pairCount_; ++i) {
    if (pairs_[static_cast<std::size_t>(i)].word) continue;
    const std::string_view start = pairs_[static_cast<std::size_t>(i)].start.view();
    if (start.size() > size - at) continue;
    std::size_t k = 0;  // markers are short: byte by byte beats a call
    while (k < start.size() && start[k] == text[at + k]) ++k;
    if (k == start.size()) return i;
  }
  return 0;
}

// Respells the identifier tokens of the code text from..to (one past the end).
void RunConverter::respell(SpellingIndex::Probe probe, char* text, std::size_t readable,
                           std::size_t from, std::size_t to) const {
  forEachIdentifier(text, from, to, mode_, [&](std::size_t begin, std::size_t end) {
    respellToken(probe, text, readable, begin, end);
  });
}

}  // namespace recase
