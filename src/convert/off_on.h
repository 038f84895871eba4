// The markers that stop and restart respelling: "recase: off", "recase: on" and
// "recase: off-line", written in a comment.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_mode.h"

namespace recase {

// A stretch [begin, end) of a text that is written as it stands.
struct KeptRange {
  std::size_t begin = 0, end = 0;
};

// Finds, in the texts of an input given one after the other in its order, the ranges that the
// markers keep as written. A marker is its text as it stands, in small letters, where no
// identifier byte stands right before it and none (nor "-" after "off") right after it: the
// program looks for it in all of the text, as the text of a comment, and not as code, which in
// the languages it is for never holds the word "recase" followed by ":". "recase: off" keeps
// everything from its "r" up to the end of the next "recase: on", or to the input's end;
// "recase: off-line" keeps the line that holds it (a line ends as the text mode says: at a CR,
// in Unix text also at a LF); either, where the text is kept already, and "recase: on" where it
// is not, mean nothing. A marker or a line that runs over the end of one text into the next is
// taken in each as far as it lies there.
class OffOnRanges {
 public:
  explicit OffOnRanges(TextMode textMode) : textMode_(textMode) {}

  // Adds the ranges of `text`, the next text of the input, to `ranges` (offsets in `text`, in
  // the order of the markers that end them; a line may take in a range before it). Time is linear
  // in the text's size, at the speed of a byte search where no marker stands and none is open.
  void next(std::string_view text, std::vector<KeptRange>& ranges);

 private:
  TextMode textMode_;
  bool off_ = false;  // at the end of the texts given so far
};

// The original bytes of the ranges of a piece of text, to be put back over its conversion.
class KeptBytes {
 public:
  bool empty() const { return ranges_.empty(); }
  // Takes the parts of `ranges` (of a text of which `piece` is the stretch [from, from + size))
  // that lie in the piece, with their bytes, as offsets in the piece.
  void take(std::string_view piece, std::size_t from, const std::vector<KeptRange>& ranges);
  // Puts the kept bytes back over `converted`, the conversion of the piece.
  void restore(std::span<char> converted) const;
  void clear() {
    ranges_.clear();
    bytes_.clear();
  }

 private:
  std::vector<KeptRange> ranges_;
  std::string bytes_;
};

}  // namespace recase
