// The conversion run: code text respelled, comment and string regions copied, line by line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "convert/conversion_plan.h"
#include "dictionary/compiled_dictionary.h"
#include "dictionary/spelling_index.h"
#include "platform/input_file.h"
#include "platform/output_file.h"
#include "platform/text_mode.h"
#include "text/byte_class.h"

namespace recase {

// Receives the identifier tokens of code text that a LineConverter meets while it observes a
// line: text[from..to) of the line, in their order, each exactly as it would be looked up.
class TokenObserver {
 public:
  virtual void token(std::size_t from, std::size_t to) = 0;

 protected:
  ~TokenObserver() = default;
};

// Converts lines one after the other, keeping the region state and the order of the comment
// pairs from line to line. The converter works on its own copy of the dictionary's comment
// table, which it reorders as start markers are sought (the new order stays for the following
// lines); the dictionary itself is not changed, and its tables must outlive the converter.
class LineConverter {
 public:
  // With the plan's scan mode; code text is scanned quickly where the plan says so
  // (ConversionPath::LinesQuickScan), else every piece takes the general steps. A plan made for
  // the dictionary's comment table.
  LineConverter(const CompiledDictionary& dictionary, const ConversionPlan& plan);
  // The fast build's line path for the dictionary's table (planLines).
  LineConverter(const CompiledDictionary& dictionary, ScanMode mode)
      : LineConverter(dictionary, planLines(dictionary.comments, mode, Build::Fast)) {}

  // Converts one whole line in place, whatever its length: identifier tokens of code text take
  // their dictionary spelling, text inside regions stays. The line keeps its length. A region
  // whose end marker is empty closes at the end of the line in which it opened; any other
  // region open at the end of the line goes on in the next one. Time is linear in the length.
  void convertLine(std::span<char> line) { convertLine(line, line.size()); }

  // As convertLine, where `readable` bytes (at least the line's size) may be read from the
  // line's start on, so that tokens near its end can still be read a word at a time.
  void convertLine(std::span<char> line, std::size_t readable);

  // Goes over one whole line as convertLine does, keeping the region state and the pairs' order
  // alike, but hands each identifier token of code text to `observer` and leaves the line as it
  // is.
  void observeLine(std::string_view line, TokenObserver& observer);

  // 0 while the text is code, k while inside the region of pair k of comments(): pair k in the
  // converter's current order, not in the dictionary's.
  int regionState() const { return state_; }

  // The comment pairs in the converter's current order (pairs 1 to count).
  const CommentTable& comments() const { return comments_; }

  // By region kinds, between two lines: the region state, the depth of a nesting region (1 in
  // any other), whether each pair nests now, and inside a word region the pair whose region is
  // open inside it (then `depth` is that region's), or 0; taken up with resume by a converter of
  // the same table, which then goes on as this one would (a tagged region's closing is not
  // carried).
  struct KindState {
    int state = 0;
    int depth = 0;
    std::array<bool, kMaxCommentPairs + 1> nests{};
    int inner = 0;
  };
  KindState kindState() const { return {state_, depth_, nests_, inner_}; }
  void resume(const KindState& from) {
    state_ = from.state;
    depth_ = from.depth;
    nests_ = from.nests;
    inner_ = from.inner;
  }

 private:
  // What is known in the current line about where a pair's start marker occurs next (kNone in
  // the .cpp for nowhere). Moved along with its pair when the pairs change places.
  struct StartSearch {
    std::uint64_t line = 0;  // the number of the line these facts are of
    // Single-byte: the first occurrence at or after the place last searched from. Shift-JIS: the
    // first one on the walk from the place last searched from, past the run of lead bytes.
    bool searched = false;
    std::size_t found = 0;
    // Shift-JIS: the byte that ends the current run of lead bytes, and per parity of place the
    // first occurrence up to it at a place of that parity.
    std::size_t runEnd = 0;
    std::array<bool, 2> runSearched{};
    std::array<std::size_t, 2> runFound{};
  };

  // Byte kinds for the scan of code text; a lead byte in Shift-JIS mode may also begin a marker.
  static constexpr unsigned char kIdentByte = 1, kMarkerByte = 2, kLeadByte = 4;

  void convertCode();
  // For a table with region kinds (ConversionPath::LinesByRegionKinds): the code text from
  // pos_ up to the earliest opening of any pair, and the region of pair state_ from pos_ on.
  void convertCodeByKinds();
  void continueRegionByKinds();
  void convertPartByKinds();
  bool endsWithBodyWord(std::size_t from, std::size_t to) const;
  std::size_t openingAt(int pair, std::size_t at);
  void openRegion(int pair, std::size_t at, std::size_t length);
  void applyDirective(int pair, std::size_t at);
  void takeClosing(int pair);
  void continueWordRegion();
  void closeOpen();
  bool wordAt(std::string_view word, std::size_t at) const;
  std::size_t scanCode();
  bool markerStartsAt(std::size_t at) const;
  void continueRegion();
  int findEarliestComment();
  StartSearch& searchOf(int pair);  // what is known of the pair's marker in this line
  std::size_t nextStart(int pair);
  std::size_t nextStartDbcs(int pair);
  std::size_t firstNonLeadFrom(std::size_t at);
  void respell(std::size_t from, std::size_t to);
  void respellToken(std::size_t from, std::size_t to);

  SpellingIndex index_;
  ScanMode mode_;
  CommentTable comments_;  // at most kMaxCommentPairs, in the current order
  int state_ = 0;
  TokenObserver* observer_ = nullptr;  // while observing a line: takes the tokens

  // The line being converted and the start of its unconverted rest.
  std::span<char> line_;
  std::size_t readable_ = 0;
  std::size_t pos_ = 0;
  // Code text is scanned once, byte kind by byte kind (ConversionPath::LinesQuickScan).
  bool quickScan_ = false;
  // By region kinds: the bytes that may begin an opening (all of them where a start marker is
  // empty), the depth of a nesting region, whether each pair nests now, and the closing that a
  // tagged region waits for.
  bool byKinds_ = false;
  bool kindsQuick_ = false;
  bool hasWords_ = false;  // a word pair is in the table
  std::array<bool, 256>
      wordFirst_{};  // the first bytes of its start words, in either case  // code text scanned
                     // byte kind by byte kind, as the quick scan
  std::array<bool, 256> mayOpen_{};
  std::array<bool, 256> innerFirst_{};  // the bytes that may begin an opening of no word pair
  int inner_ = 0;                       // inside a word region: the pair open inside it, or 0
  int depth_ = 0;
  std::array<bool, kMaxCommentPairs + 1> nests_{};
  std::string close_;
  std::string tag_;
  // Of a code body: its closing (empty outside one); and whether the text so far ends with a
  // body word, then blanks, line ends and whole regions.
  std::string bodyClose_;
  bool afterBodyWord_ = false;
  std::array<unsigned char, 256> kind_{};
  std::uint64_t lineNumber_ = 0;
  // By pair number: where its start marker was found last (an index, or none), and what is
  // known of its next one.
  std::array<std::size_t, kMaxCommentPairs + 1> found_{};
  std::array<StartSearch, kMaxCommentPairs + 1> searches_{};
  std::size_t nonLead_ = 0;  // the first byte at or after the last asked-for place that is no lead
};

// Converts every line of `input` with `converter` and writes it to `output`: in Unix text with
// the line end it had (none after a last line without one), in DOS text followed by CR LF.
// Before waiting for more input from a pipe, everything converted so far is written. File
// failures are fatal. The loop sits beside convertLine, so that the compiler can fold the two.
void convertLines(BlockReader& input, OutputFile& output, LineConverter& converter,
                  TextMode textMode);

}  // namespace recase
