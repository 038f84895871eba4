// The conversion of a whole text held in memory, as a file of the same bytes is converted.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "convert/conversion_plan.h"
#include "convert/guard_pass.h"
#include "convert/run_converter.h"
#include "dictionary/compiled_dictionary.h"
#include "dictionary/spelling_index.h"
#include "text/byte_class.h"

namespace recase {

// Converts texts one at a time, each from code text at its start with the comment pairs in the
// dictionary's order, giving exactly the bytes that convertFile writes for a file holding the
// text, by the path that planConversion chooses: where it goes by blocks, a text is converted in
// one pass over its bytes; otherwise line by line on a copy of the dictionary. One TextConverter
// may convert several texts at once on several threads. The dictionary's guards are applied to
// every text converted (see GuardPass). The dictionary must outlive it.
class TextConverter {
 public:
  TextConverter(const CompiledDictionary& dictionary, ScanMode mode, TextMode textMode);

  // Converts `text`, of which `readable` bytes (at least its size plus 64) may be read. In Unix
  // text the result is `text` itself, converted in place, of the same size. In DOS text the
  // input ends at its first 0x1A, and every line is written with CR LF: when that changes the
  // bytes, the result is built in `grown`; else it is `text` itself.
  std::string_view convert(std::span<char> text, std::size_t readable, std::string& grown) const;

  // As convert, where `original` holds the bytes of `text` as they stand (the same size, or
  // longer, as a copy of a whole file whose DOS text ends at a 0x1A): what the guards and the
  // blocks' check of the kinds must see as written is read there, not copied again.
  std::string_view convert(std::span<char> text, std::size_t readable, std::string_view original,
                           std::string& grown) const;

  // Whether convert would give other bytes than `original` (the bytes of `text` as they stand,
  // as for convert): the same answer, but where the blocks convert Unix text, it is first sought
  // in the text's first `firstPiece` bytes or so alone, whose conversion decides it when it
  // changes a token for good (one whose guard holds there, outside what the off markers keep).
  // `text` is left converted, whole or in part.
  static constexpr std::size_t kFirstPiece = 8 << 10;
  bool changes(std::span<char> text, std::size_t readable, std::string_view original,
               std::size_t firstPiece = kFirstPiece) const;

 private:
  void convertByLines(std::span<char> text, std::size_t readable) const;
  // Whether a conversion reads the text as it was written, after it has changed.
  bool keepsOriginal() const;

  const CompiledDictionary& dictionary_;
  ConversionPlan plan_;
  std::optional<SpellingIndex> index_;
  std::optional<RunConverter> runs_;
  GuardPass guards_;
};

}  // namespace recase
