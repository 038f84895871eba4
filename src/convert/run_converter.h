// The conversion of whole runs of lines at once, for comment tables where the pairs' order
// decides nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "convert/conversion_plan.h"
#include "dictionary/compiled_dictionary.h"
#include "dictionary/spelling_index.h"
#include "platform/byte_text.h"
#include "platform/text_mode.h"
#include "text/bit_places.h"
#include "text/byte_class.h"
#include "text/window_classifier.h"

namespace recase {

// Converts pieces of the input in place, as the lines converted one after the other would be. A
// piece is a run of whole lines (the last of which may lack its line end), or a part of such a
// run cut where canCutAfter allows, so that a long line can be cut too. It keeps no state of its
// own: the region state comes in and goes out, so pieces can be converted in any order once the
// state at each piece's start is known. State 0 is code text; state k is the region of pair k of
// the comment table in the order it had when the converter was made. The converter keeps its own
// copy of the markers, so the table may change or go afterwards; the index must outlive it.
class RunConverter {
 public:
  // For a plan that goes by blocks (ConversionPlan::byBlocks), made for `comments`: its scan and
  // text modes, the walk by events or not, and its widest vector code (AVX-512 also lists the
  // tokens and looks them up eight at a time where the processor allows). In DOS text only a CR
  // ends a line (a LF alone is a byte of its line), in Unix text a CR or a LF.
  RunConverter(const CommentTable& comments, const SpellingIndex& index,
               const ConversionPlan& plan);

  // True when a piece may end right after `byte`: no token, marker, character or line end can
  // reach over such a place (no identifier byte, lead byte, line end or byte of a marker).
  bool canCutAfter(char byte) const { return cutAfter_[static_cast<unsigned char>(byte)]; }
  const std::array<bool, 256>& cutAfter() const { return cutAfter_; }

  // What a conversion by a plan that checks region kinds (ConversionPlan::checksKinds) met: a
  // place where the kinds may give other bytes than the plain pairs the blocks take (a nesting
  // region that holds a byte that begins its own start marker, a line-bounded one that holds a
  // line end), and the last mode directive met where its pair's region opens (its number in the
  // table, or -1 for none) and its place.
  struct KindFacts {
    bool diverged = false;
    int directive = -1;
    std::size_t directiveAt = 0;
    bool words = false;  // a word pair's start word stands in the text (its text was cut there)
  };

  // Converts `text` in place from region state `state` on and returns the state at its end:
  // identifier tokens of code text take their spelling, text inside regions stays; a region
  // whose end marker is empty closes at its line's end (and stays open at the end of a piece
  // that ends without one). `readable` bytes from the text's start may be read (at least its
  // size). Time is linear in the size. What the check of the kinds met goes to `facts`.
  int convert(std::span<char> text, std::size_t readable, int state,
              KindFacts* facts = nullptr) const;

  // Converts `text` in place as if it began in code text (state 0), for a piece whose real state
  // at its start is not known yet, and returns the state at its end; the first `limit` places
  // where a region begins on the way are recorded in `entries`.
  int convertAssumingCode(std::span<char> text, std::size_t readable,
                          std::vector<std::size_t>& entries, std::size_t limit,
                          KindFacts* facts = nullptr) const;

  // The repair, once the real state `state` at the piece's start is known: makes `converted`,
  // which convertAssumingCode made of `original` (with `entries` and `assumedEnd`, the state it
  // ended in), what convert makes of `original` from `state` on, and returns the state at the
  // end; `readable` bytes may be read from `original`, which is converted in place on the way and
  // is of no use afterwards. From the first place where the conversion from `state` begins a
  // region at one of the entries both conversions go alike, so only the text before it is
  // converted again (all of it when there is no such place); mostly that is a line or two.
  // `facts`: what convertAssumingCode met, made what the conversion from `state` meets (a
  // place that either met counts as diverged). `redone`: how far from the start `converted`
  // was converted again.
  int repairFromState(std::span<char> converted, std::span<char> original, std::size_t readable,
                      int state, const std::vector<std::size_t>& entries, int assumedEnd,
                      KindFacts* facts = nullptr, std::size_t* redone = nullptr) const;

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

 public:
  // Where the plan checks the kinds and the table has a word pair, the state kInWordRegion + k:
  // inside the word pair's region, in the region of pair k that opened inside it.
  static constexpr int kInWordRegion = kMaxCommentPairs + 1;

 private:
  // A marker of up to 8 bytes as one word and the mask of its bytes (0 for a longer one), so
  // that it is compared in one step, and its length; a region's end that is a line end has no
  // bytes of its own and takes any line end.
  struct Marker {
    std::uint64_t word = 0, mask = 0;
    std::size_t length = 0;
    bool lineEnd = false;
  };
  struct Pair {
    ByteText<kMaxMarkerBytes> start, end;
    bool startHasIdent = false;  // an identifier byte stands in the start marker
    bool word = false;           // a word pair, where the plan checks the kinds
  };
  // By a byte, the pair whose start marker alone begins with it, kSeveralPairs when more than
  // one does, or 0.
  static constexpr std::int8_t kSeveralPairs = -1;
  // What a pass works with, defined beside the pass: the trace of region starts, a window's
  // events, the scan's place and the tokens found.
  struct Trace;
  struct Events;
  struct Scan;
  struct Tokens;
  struct Runs;
  static Runs runsOf(Tokens& found, std::size_t window, std::uint64_t ident);
  // Adds the tokens that begin at the bits of `starts` and end at those of `ends` (one past
  // their last bytes, by rank) in the window at `window` to the first `count` found; returns
  // how many are found then.
  std::size_t listTokens(Tokens& found, std::size_t count, std::size_t window, std::uint64_t starts,
                         std::uint64_t ends) const;
  // How a step left its window: passed to its end, in the other kind of text, or stopped by the
  // trace.
  enum class Step { WindowDone, StateChanged, Stopped };

  // `textEnd`: where the text goes on to after `size`, for a part of it (a directive may reach
  // into the rest).
  int run(char* text, std::size_t size, std::size_t readable, int state, Trace* trace,
          KindFacts* facts, std::size_t textEnd = 0) const;
  // Where the plan checks the kinds and the table has a word pair: the text converted by runs
  // between the pair's words, which are found as whole tokens; the region between a start word in
  // code text and the next end word stays as it is. `firstStart`: where the first start word
  // stands, where that is known (from the text's start in code text); `trace`: of the text up to
  // and with it. From `from` on, with `before` what was met before it, where the text up to
  // there is converted already (ending in `state`, right after a start word).
  int convertWithWords(char* text, std::size_t size, std::size_t readable, int state,
                       KindFacts* facts, std::size_t firstStart = kNone, Trace* trace = nullptr,
                       std::size_t from = 0, const KindFacts* before = nullptr) const;
  static std::size_t findWord(const char* text, std::size_t size, std::size_t from,
                              std::string_view word);
  // Inside the word region from `pos` on, in `state` (the word pair, or kInWordRegion and the
  // pair open inside it): the place of the end word that closes it, outside the regions of the
  // other pairs that open inside it and not right after a barred byte, or npos, and then
  // `state` is the state at the text's end. The directives met go to `facts`, and so does a
  // nesting region inside that may close elsewhere (diverged).
  std::size_t wordRegionEnd(const char* text, std::size_t size, std::size_t readable,
                            std::size_t pos, int& state, KindFacts& facts) const;
  // One past the closing of the region of `pair`, open at `from` inside the word region (a line
  // end for one that closes at it), or npos when it stays open to the text's end.
  std::size_t innerRegionEnd(const char* text, std::size_t size, std::size_t from, int pair,
                             KindFacts& facts) const;
  // The region of `pair` opens at `at`: the mode directive that begins there, if any, is noted.
  void noteDirective(Scan& scan, std::size_t at, int pair) const;
  void noteDirective(const char* text, std::size_t textEnd, std::size_t at, int pair,
                     KindFacts& facts) const;
  void classify(const Scan& scan, std::size_t window, Events& events) const;
  Step codeStep(Scan& scan, const Events& events, std::size_t window,
                const SpellingIndex::Probe& probe, Tokens& found) const;
  bool enterRegion(Scan& scan, std::size_t at, int pair, const SpellingIndex::Probe& probe) const;
  // The walk of a whole window by its events, where the plan walks by events: the places
  // where a marker may begin or end are taken in order, each without a branch on what it is,
  // and the tokens of the code text found are kept after.
  void eventStep(Scan& scan, const Events& events, std::size_t window, Tokens& found) const;
  // Looks up and respells the first `count` tokens found, and keeps the others; those that pass
  // the filter eight at a time where `wide`. The probe is a copy, which the stores into `found`
  // cannot change, so its numbers stay in registers.
  static void lookUpTokens(Tokens& found, std::size_t count, SpellingIndex::Probe probe, bool wide,
                           char* text, std::size_t size, std::size_t readable);
  Step regionStep(Scan& scan, Events& events, std::size_t window) const;
  int pairAt(const char* text, std::size_t size, std::size_t readable, std::size_t at,
             int first) const;
  // The first place at or after `from` that holds the first byte of the end marker of pair
  // `state` (a line end for an empty one), or the size.
  std::size_t regionCandidate(const char* text, std::size_t size, std::size_t from,
                              int state) const;
  // The lookups go through `probe`, a copy of the index's tables that the run holds in a local.
  void respell(SpellingIndex::Probe probe, char* text, std::size_t readable, std::size_t from,
               std::size_t to) const;
  static void respellToken(const SpellingIndex::Probe& probe, char* text, std::size_t readable,
                           std::size_t from, std::size_t to);

  const SpellingIndex& index_;
  ScanMode mode_;
  int pairCount_ = 0;
  std::array<Pair, kMaxCommentPairs + 1> pairs_{};  // by pair number, as the table was
  std::array<std::int8_t, 256> firstPair_{};
  std::array<bool, 256> cutAfter_{};
  bool unixLines_ = false;             // a LF ends a line too
  bool eventWalk_ = false;             // the plan walks by events (ConversionPath::BlocksByEvents)
  PlacesOfBits widePlaces_ = nullptr;  // lists a window's tokens where the processor can
  bool wideLookup_ = false;            // looks up eight at a time (SpellingIndex::lookUpWide)
  std::array<Marker, kMaxCommentPairs + 1> startMarkers_{};  // by pair; 0: none matches
  std::array<Marker, kMaxCommentPairs + 1> endMarkers_{};    // for the walk by events
  std::array<bool, 256> lineEnd_{};
  // Where the plan checks the kinds: by pair, its kind, the bytes in its region that are checked
  // (diverged when met there), whether a directive may open its region and by the byte after
  // its start marker (in capitals) whether one may begin there; the directives.
  bool checksKinds_ = false;
  int wordPair_ = 0;                      // the word pair, or 0
  std::array<bool, 256> barredBefore_{};  // the bytes after which its end word does not count
  std::array<PairKind, kMaxCommentPairs + 1> kinds_{};
  std::array<std::array<bool, 256>, kMaxCommentPairs + 1> divergeOn_{};
  std::array<bool, kMaxCommentPairs + 1> hasDirective_{};
  std::array<std::array<bool, 256>, kMaxCommentPairs + 1> directiveNext_{};
  int directiveCount_ = 0;
  std::array<ModeDirective, kMaxDirectives> directives_{};
  // Group 0: the start markers' first two bytes; group k: those of pair k's end marker, or the
  // line ends, which end a region whose end marker is empty.
  WindowClassifier classifier_;
};

}  // namespace recase
