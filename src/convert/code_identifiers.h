// The identifier tokens of a file's code text, as the conversion of the file meets them.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "dictionary/compiled_dictionary.h"
#include "platform/text_mode.h"
#include "text/byte_class.h"
#include "text/byte_scan.h"

namespace recase {

// Receives the identifier tokens of a file's code text in their order, each with its offset in
// the file.
class IdentifierSink {
 public:
  virtual void identifier(std::string_view token, std::size_t offset) = 0;

 protected:
  ~IdentifierSink() = default;
};

// The number of the line (from 1) that holds each offset of a text asked for, the offsets in
// growing order: in DOS text a CR ends a line, in Unix text a LF, a CR LF or a CR alone. All the
// questions about one text cost time linear in its size.
class LineNumbers {
 public:
  LineNumbers(std::string_view text, TextMode textMode);
  std::size_t lineAt(std::size_t offset);

 private:
  std::string_view text_;
  bool unix_;
  bool loneCrs_ = false;     // Unix text: some CR stands alone, not before a LF
  std::size_t counted_ = 0;  // the line ends before here are counted
  std::size_t line_ = 1;
};

// Goes over whole files as the conversion of each file on its own goes over it (region state
// code text and the comment pairs in the table's order at the file's start) and hands every
// identifier token that the conversion would look up to a sink: the runs of identifier bytes of
// code text, start markers included, never a byte of a region; in Shift-JIS never a trail byte.
// Lines end as LineNumbers says; in DOS text the text ends at its first 0x1A.
class CodeIdentifiers {
 public:
  CodeIdentifiers(const CommentTable& comments, ScanMode mode, TextMode textMode);

  // All of `text`, a whole file. Time is linear in its size.
  void walk(std::string_view text, IdentifierSink& sink) const;

 private:
  void walkRuns(std::string_view text, IdentifierSink& sink) const;
  void walkLines(std::string_view text, IdentifierSink& sink) const;
  std::size_t regionEnd(std::string_view text, std::size_t from, int pair) const;
  int pairAt(std::string_view text, std::size_t at) const;

  // Byte kinds for the one pass.
  static constexpr unsigned char kIdentByte = 1, kMarkerByte = 2, kLeadByte = 4;

  CommentTable comments_;
  ScanMode mode_;
  TextMode textMode_;
  bool byRuns_ = false;  // the conversion goes by blocks: one pass, not line by line
  std::array<unsigned char, 256> kind_{};
  ByteMasks masks_;  // of the start markers' first bytes, for the one pass
  int markerMasks_ = 0;
};

}  // namespace recase
