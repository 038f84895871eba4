// The conversion by its literal steps, slow and plain, that the converters are checked against:
// the tokenizer that cuts tokens one by one, the searches that walk the text byte by byte, the
// line converter built from them, and the cutting of a text into lines.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dictionary/compiled_dictionary.h"
#include "platform/text_mode.h"
#include "text/byte_class.h"

namespace recase::testing_support {

struct Token {
  std::string_view text;
  bool identifier = false;  // made of identifier bytes, or of other bytes
};

// Removes the first token from the front of `chunk` (not empty) and returns it: a maximal run of
// identifier bytes, or of other bytes. In Shift-JIS mode a lead byte takes its trail byte into
// the token whatever the trail byte is, so a double-byte character is never cut. Concatenating
// the tokens gives the chunk back.
Token nextToken(std::string_view& chunk, ScanMode mode);

// The index of the first whole occurrence of `pattern` in `text`: the standard search in
// single-byte mode, a walk over the character starts (a lead byte taking the next byte along) in
// Shift-JIS mode; std::string_view::npos for none. An empty pattern is found at 0 in any
// non-empty text, nothing in an empty one.
std::size_t walkFind(std::string_view pattern, std::string_view text, ScanMode mode);

// The line conversion as its steps read: each piece of code text searches the whole rest of the
// line for every start marker, reorders the pairs by exchange, and is cut into tokens by
// nextToken, which are looked up with lookupIdent. It works on its own copy of the comment table;
// region state k names pair k of that copy's current order. The dictionary must outlive it.
class ReferenceConverter {
 public:
  ReferenceConverter(const CompiledDictionary& dictionary, ScanMode mode);

  // The converted line. A region whose end marker is empty closes at the end of its line. With
  // `inRegion`, it gets a flag per byte: inside a region (after the start marker, up to and
  // including the end marker).
  std::string convertLine(std::string_view line, std::vector<bool>* inRegion = nullptr);

  int state() const { return state_; }
  const CommentTable& comments() const { return comments_; }
  // With region kinds: how deep the region of a nesting pair is, whether the text is inside a
  // code body (a tagged pair opened right after a body word), and whether pair k nests now.
  int depth() const { return depth_; }
  bool inBody() const { return !bodyClose_.empty(); }
  bool nests(int pair) const { return nests_[static_cast<std::size_t>(pair)]; }
  // Inside the region of a word pair: the pair whose region is open inside it, or 0; depth()
  // is then that region's.
  int inner() const { return inner_; }

 private:
  void convertCode(std::string_view& line);
  int findEarliestComment(std::string_view line);
  void continueRegion(std::string_view& line);
  // A table with region kinds (hasRegionKinds) goes by these steps instead: the earliest
  // opening of any pair in the rest of the line, by a walk from each character start, the first
  // pair in the table's order where several open at one place; no pair is ever moved. A code
  // body's tagged opening and closing are region text, what lies between them goes by the same
  // steps up to the first place of the closing, which closes whatever region is open there.
  void convertLineByKinds(std::string_view line);
  // The kinds' steps over `line` from `pos` to its end; returns where they stopped: at the end,
  // or right after the opening of a code body.
  std::size_t convertKinds(std::string_view line, std::size_t pos);
  // Pair `pair` opens at `at` of `line`, with `tag`: the directive there switches the nesting
  // pairs, its depth is 1, and a tagged one takes its closing.
  void openPair(int pair, std::string_view line, std::size_t at, const std::string& tag);
  // Where the region of pair `pair`, open at the start of `rest`, closes: one past its closing,
  // or kNone when it stays open; a nesting one counts depth_ on the way.
  std::size_t regionThrough(int pair, std::string_view rest);
  // Whether `code`, after text that ended with a body word and blanks when `after`, does.
  bool endsWithBodyWord(std::string_view code, bool after) const;
  void appendCode(std::string_view code);
  void appendRegion(std::string_view text);

  const CompiledDictionary& dictionary_;
  CommentTable comments_;
  ScanMode mode_;
  int state_ = 0;
  int depth_ = 0;
  int inner_ = 0;      // inside a word region: the pair open inside it
  std::string close_;  // of a tagged region: the end marker, its tag and what follows the tag
  std::array<bool, kMaxCommentPairs + 1> nests_{};
  // Of a code body: its closing (empty outside one); and whether the text so far ends with a
  // body word, then blanks, line ends and whole regions.
  std::string bodyClose_;
  bool afterBodyWord_ = false;

  std::array<std::size_t, kMaxCommentPairs + 1> found_{};  // by pair number
  std::string out_;
  std::vector<bool> inRegion_;
};

// The off and on markers applied to `converted`, the conversion of the whole text `original`,
// by their literal reading, byte by byte: a marker is "recase: off", "recase: on" or
// "recase: off-line" with no identifier byte right before it and none, nor "-", right after it;
// from an "off" (while respelling is on) up to the end of the next "on" every byte is given back
// as `original` has it, to the text's end when no "on" follows; an "off-line" (while respelling
// is on) gives back its whole line (lines end at a CR, in Unix text also at a LF).
void applyOffOnLiterally(std::string_view original, std::string& converted, TextMode textMode);

// The guards of `dictionary` (tables as entries) applied to `converted`, the conversion of
// `original`, by their literal reading: each identifier token of `original` (cut by nextToken)
// whose bytes in `converted` differ is given back its own bytes when its word's guard does not
// hold there. Its guard is the first guarded line of its word in the keyword list when the
// keyword table holds the word, else the first in the identifier list; the member rule holds
// for every token. Around a token: the byte right before it and right after it is the member
// byte, and not one of two member bytes in a row; after spaces, tabs, CRs and LFs, a "(", or
// the next word.
void applyGuardsLiterally(const CompiledDictionary& dictionary, std::string_view original,
                          std::string& converted, ScanMode mode);

// The lines of `text` with the bytes that ended each (empty for a last line without any): in
// DOS text a CR ends a line, with a LF right after it; in Unix text a CR, a LF or both. A 0x1A
// is a byte like any other here.
std::vector<std::pair<std::string, std::string>> cutLines(std::string_view text, TextMode textMode);

}  // namespace recase::testing_support
